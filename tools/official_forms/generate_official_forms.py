#!/usr/bin/env python3
"""Writes the five official source forms the program fills box by box.

Run once; the output is committed under resources/templates/sources/official/:

    tools/official_forms/generate_official_forms.py [--out DIR] [--soffice PATH]

The termination notification is made as XLSX and converted to XLS by LibreOffice.
Every table, row, cell, sheet and merged box below is laid out where the program's
cell maps (src/app/services/official_source_locked_template_service.cpp) write.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from ooxml_writer import (Cell, Docx, Sheet, blank, box, col_letters, col_number, save_xlsx, split_address,  # noqa: E402
                          S_BOX, S_CAPTION, S_HEADING, S_LABEL, S_LABEL_RIGHT, S_LABEL_WRAP, S_LINE, S_PLAIN, S_TITLE)

HIRE = ("uvedomlenie-o-zaklyuchenii-trudovogo-dogovora-ili-grazhdansko-pravovogo-dogovora-na-vypolnenie-rabot-"
        "okazanie-uslug-s-inostrannym-grazhdaninom.docx")
TERMINATION = ("uvedomlenie-o-prekrashchenii-rastorzhenii-trudovogo-dogovora-ili-grazhdansko-pravovogo-dogovora-"
               "na-vypolnenie-rabot-okazanie-uslug-s-inostrannym-grazhdaninom.xls")
APPENDIX = ("prilozhenie-1-k-poryadku-podachi-rabotodatelyami-ili-zakazchikami-rabot-uslug-uvedomlenij-o-"
            "zaklyuchenii-i-prekrashchenii-rastorzhenii-trudovogo-dogovora.docx")
PATENT_WORKER = ("uvedomlenie-ob-osushchestvlenii-trudovoj-deyatelnosti-inostrannym-grazhdaninom-ili-licom-bez-"
                 "grazhdanstva-poluchivshim-patent.xlsx")
PATENT_APPENDIX = "prilozhenie-k-uvedomleniyu-ob-osushchestvlenii-trudovoj-deyatelnosti-inostrannym-grazhdaninom.docx"

U = 290          # one box, twips (about 5 mm)
LINE = 34        # boxes in a full line
WIDTH = LINE * U

STATUS_LABELS = {
    "legal_entity": "юридическое лицо",
    "individual_license_holder": "лицо, занимающееся частной практикой по лицензии",
    "sole_proprietor": "индивидуальный предприниматель",
    "foreign_representative_office": "представительство иностранного юридического лица",
    "advocate": "адвокат (адвокатский кабинет)",
    "foreign_branch": "филиал иностранного юридического лица",
    "physical_person": "физическое лицо",
    "notary": "нотариус, занимающийся частной практикой",
}


def label(text, span=1, **kw):
    return Cell(text, span=span, **kw)


def caption(text, span=1):
    return Cell(text, span=span, size=6, italic=True, align="center", valign="top")


# ---------------------------------------------------------------- DOCX forms

def line_table(doc, index):
    doc.table(index, [U] * LINE, [box(LINE)])


def labelled_line(doc, index, text, label_units, rows=1, second_labels=None):
    """Cell 0 is the printed label, boxes from cell 1 to the row's end."""
    grid = [label_units * U] + [U] * (LINE - label_units)
    body = []
    for r in range(rows):
        name = text if r == 0 else (second_labels or [""] * rows)[r]
        body.append([label(name)] + box(LINE - label_units))
    doc.table(index, grid, body)


def text_table(doc, index, text, bold=True, size=8):
    """A table the fill never touches, printed as a line of text."""
    doc.table(index, [WIDTH], [[label(text, bold=bold, size=size)]], heights=[-240])


def date_table(doc, index, title, title_units, spare):
    """Cell 0 the label, eight date boxes from cell 1, then `spare` blank cells the fill empties."""
    spare_w = 120
    grid = [title_units * U] + [U] * 8 + [spare_w] * spare
    rest = WIDTH - sum(grid)
    grid.append(rest)
    doc.table(index, grid, [[label(title)] + box(8) + blank(spare) + blank(),
                            [blank()[0], caption("число", 2), caption("месяц", 2), caption("год", 4),
                             Cell(span=spare + 1)]], heights=[300, 200])


def hire_form(path):
    doc = Docx("Уведомление о заключении договора с иностранным гражданином", WIDTH)
    doc.para("Форма уведомления работодателем (заказчиком работ, услуг) территориального органа МВД России",
             size=7, italic=True, align="right")
    doc.para("УВЕДОМЛЕНИЕ", size=11, bold=True, align="center", before=120)
    doc.para("о заключении трудового договора или гражданско-правового договора на выполнение работ "
             "(оказание услуг) с иностранным гражданином (лицом без гражданства)", size=10, bold=True,
             align="center", after=120)
    doc.para("Уведомление представляется в", size=8)
    for i in range(3):
        line_table(doc, i)
        doc.gap()
    doc.table(3, [WIDTH], [[caption("(наименование территориального органа МВД России)")]], heights=[-160])
    doc.para("1. Сведения о работодателе (заказчике работ (услуг)):", size=9, bold=True, before=60)
    doc.para("Статус работодателя (заказчика работ (услуг)) (нужное отметить знаком «X»):", size=8)
    pairs = [("legal_entity", "individual_license_holder"), ("sole_proprietor", "foreign_representative_office"),
             ("advocate", "foreign_branch"), ("physical_person", "notary")]
    half = (WIDTH - 2 * U) // 2
    for i, (left, right) in enumerate(pairs):
        doc.table(4 + i, [U, half, U, WIDTH - 2 * U - half],
                  [[box()[0], label(" " + STATUS_LABELS[left]), box()[0], label(" " + STATUS_LABELS[right])]])
        doc.gap()
    doc.table(8, [8 * U] + [U] * 10,
              [[label("Код по ОКВЭД")] + box(10), [label("")] + box(10)])
    doc.para("Полное наименование:", size=8, before=40)
    for i in range(9, 12):
        line_table(doc, i)
        doc.gap()
    doc.para("Сведения о государственной регистрации (ОГРН / ОГРНИП):", size=8)
    for i in range(12, 18):
        line_table(doc, i)
        doc.gap()
    doc.para("ИНН:", size=8)
    doc.table(18, [U] * 12, [box(12)])
    doc.para("Адрес места нахождения (места жительства):", size=8, before=40)
    for i in (19, 20):
        line_table(doc, i)
        doc.gap()
    labelled_line(doc, 21, "Контактный телефон", 8)
    doc.para("2. Сведения об иностранном гражданине (лице без гражданства):", size=9, bold=True, before=80)
    labelled_line(doc, 22, "Фамилия", 6)
    doc.gap()
    labelled_line(doc, 23, "Имя", 6)
    doc.gap()
    labelled_line(doc, 24, "Отчество", 6, rows=2, second_labels=["", "(при наличии)"])
    doc.gap()
    labelled_line(doc, 25, "Гражданство", 6)
    doc.gap()
    date_table(doc, 26, "Дата рождения", 6, 2)
    doc.para("Документ, удостоверяющий личность:", size=8)
    labelled_line(doc, 27, "Наименование", 6, rows=2)
    doc.gap()
    identity_row(doc, 28, number_boxes=9, spare=5)
    doc.gap()
    labelled_line(doc, 29, "Кем выдан", 6)
    doc.gap()
    line_table(doc, 30)
    doc.page_break()
    text_table(doc, 31, "3. Сведения о документе, подтверждающем право иностранного гражданина (лица без "
                        "гражданства) на осуществление трудовой деятельности:", size=9)
    labelled_line(doc, 32, "Наименование документа", 8)
    doc.gap()
    identity_row(doc, 33, number_boxes=10, spare=2)
    doc.gap()
    labelled_line(doc, 34, "Кем выдан", 6)
    doc.gap()
    line_table(doc, 35)
    doc.gap()
    spare = 120
    grid36 = [5 * U] + [U] * 8 + [spare] * 4 + [2 * U] + [U] * 8 + [spare] * 2
    grid36.append(WIDTH - sum(grid36))
    doc.table(36, grid36,
              [[label("Срок действия: с")] + box(8) + blank(4) + [label("по", align="center")] + box(8) + blank(3),
               [Cell(), caption("дата выдачи", 8), Cell(span=5), caption("дата окончания", 8), Cell(span=3)]],
              heights=[300, 200])
    text_table(doc, 37, "4. Сведения о трудовой деятельности:", size=9)
    text_table(doc, 38, "Профессия (специальность, должность, вид трудовой деятельности):", bold=False)
    doc.table(39, [WIDTH], [[Cell()]], heights=[40])
    doc.gap()
    doc.table(40, [WIDTH], [[Cell()]], heights=[40])
    for i in (41, 42, 43):
        line_table(doc, i)
        doc.gap()
    text_table(doc, 44, "Договор (нужное отметить знаком «X»):", bold=False)
    doc.table(45, [U, 8 * U, U, WIDTH - 10 * U],
              [[box()[0], label(" трудовой договор"), box()[0],
                label(" гражданско-правовой договор на выполнение работ (оказание услуг)")]])
    doc.gap()
    date_table(doc, 46, "Дата заключения договора", 8, 2)
    doc.para("Адрес места осуществления трудовой деятельности:", size=8)
    for i in range(47, 53):
        line_table(doc, i)
        doc.gap()
    doc.para("Уведомление представил:", size=8, before=80)
    third = WIDTH // 3
    doc.table(53, [third, third, WIDTH - 2 * third],
              [[Cell(line=True, align="center"), Cell(line=True), Cell(line=True, align="center")],
               [caption("(должность)"), caption("(подпись)"), caption("(фамилия, имя, отчество (при наличии))")]],
              heights=[-320, 200])
    doc.gap(4)
    # Row 0: the signature date; row 3: the power of attorney, both as «day» month 20yy г.
    grid54 = [1400, 450, 200, 1400, 300, 350, 400, 1600, 650, 450, 200, 1400, 300, 350]
    grid54.append(WIDTH - sum(grid54))
    doc.table(54, grid54, [
        [label("Дата «", align="right"), Cell(line=True, align="center"), label("»"),
         Cell(line=True, align="center"), label("20", align="right"), Cell(line=True, align="center"),
         label(" г.", span=9)],
        [Cell(span=15)],
        [label("Представитель действует по доверенности (заполняется при подаче уведомления представителем):",
               span=15)],
        [label("Доверенность №", span=7), Cell(line=True, align="center"), label("от «", align="right"),
         Cell(line=True, align="center"), label("»"), Cell(line=True, align="center"),
         label("20", align="right"), Cell(line=True, align="center"), label(" г.")],
    ], heights=[-300, 80, -260, -300])
    doc.gap()
    grid55 = [2600, 700, 300, 900, 900, 800, 450, 200, 1500, 300, 350]
    grid55.append(WIDTH - sum(grid55))
    doc.table(55, grid55, [[
        label("Паспорт представителя: серия"), Cell(line=True, align="center"), label("№", align="center"),
        Cell(span=2, line=True, align="center"), label("выдан «", align="right"), Cell(line=True, align="center"),
        label("»"), Cell(line=True, align="center"), label("20", align="right"), Cell(line=True, align="center"),
        label(" г.")]], heights=[-300])
    doc.gap()
    doc.table(56, [2 * U * 2, WIDTH - 4 * U], [[label("кем выдан"), Cell(line=True, align="center")]],
              heights=[-300])
    doc.para("М.П. (при наличии)", size=7, before=160)
    doc.save(path)


def identity_row(doc, index, number_boxes, spare):
    """Series boxes from cell 1 (seven), "№", number boxes, "дата выдачи", eight date boxes, spare cells."""
    spare_w = 110
    grid = [2 * U] + [U] * 7 + [U] + [U] * number_boxes + [4 * U] + [U] * 8 + [spare_w] * spare
    grid[-1] += WIDTH - sum(grid)
    first_date = 1 + 7 + 1 + number_boxes + 1
    doc.table(index, grid, [
        [label("серия")] + box(7) + [label("№", align="center")] + box(number_boxes) +
        [label("дата выдачи", align="center")] + box(8) + blank(spare),
        [Cell(span=first_date), caption("число", 2), caption("месяц", 2), caption("год", 4), Cell(span=spare)],
    ], heights=[300, 200])


def appendix_form(path, title, subtitle):
    doc = Docx(title, WIDTH)
    doc.para(subtitle, size=7, italic=True, align="right")
    doc.para("ПРИЛОЖЕНИЕ", size=11, bold=True, align="center", before=120)
    doc.para(title, size=10, bold=True, align="center", after=160)
    doc.para("Сведения об иностранном гражданине (лице без гражданства):", size=8)
    labelled_line(doc, 0, "Фамилия", 6)
    doc.gap()
    labelled_line(doc, 1, "Имя", 6)
    doc.gap()
    labelled_line(doc, 2, "Отчество", 6)
    index = 3
    for block in range(1, 5):
        doc.para(f"Сведения {block}:", size=8, bold=True, before=160)
        for _ in range(5):
            line_table(doc, index)
            doc.gap()
            index += 1
        doc.table(index, [4 * U, U, WIDTH - 5 * U],
                  [[Cell(box=True, align="center"), Cell(), Cell(line=True, align="left")],
                   [caption("(номер поля)"), Cell(), caption("(наименование поля уведомления)")]],
                  heights=[300, 200])
        index += 1
    doc.para("Достоверность представленных сведений подтверждаю.", size=8, before=240)
    third = WIDTH // 3
    doc.table(27, [third, third, WIDTH - 2 * third],
              [[Cell(line=True), Cell(line=True), Cell(line=True)],
               [caption("(подпись)"), caption("(фамилия, инициалы)"), caption("(дата)")]],
              heights=[-360, 200])
    doc.save(path)


# ---------------------------------------------------------------- spreadsheet forms

COLUMNS = 68                       # A .. BP
COLUMN_WIDTH = 1.15                # characters: 68 columns fill an A4 page


def title_rows(sheet, first_row, title, subtitle):
    sheet.text(f"A{first_row}", f"BP{first_row}", subtitle, S_LABEL_RIGHT)
    sheet.height(first_row, 0.4)
    sheet.text(f"A{first_row + 1}", f"BP{first_row + 1}", "УВЕДОМЛЕНИЕ", S_TITLE)
    sheet.height(first_row + 1, 0.55)
    sheet.text(f"A{first_row + 2}", f"BP{first_row + 2}", title, S_TITLE)
    sheet.height(first_row + 2, 0.95)


def line(sheet, row, first="A", last="BP"):
    sheet.box_run(row, first, last)
    sheet.height(row, 0.5)


def gap(sheet, row, cm=0.15):
    sheet.heights.setdefault(row, cm)


def heading(sheet, row, text, cm=0.45):
    sheet.text(f"A{row}", f"BP{row}", text, S_HEADING)
    sheet.height(row, cm)


def cap(sheet, row, first, last, text):
    sheet.text(f"{first}{row}", f"{last}{row}", text, S_CAPTION)
    sheet.height(row, 0.3)


def boxes(sheet, addresses):
    for a in addresses:
        sheet.box_pair(a)


def letter_date(sheet, row, day, month, year):
    """«day» month 20yy г.: `day`, `month` and `year` are the written cells, merged to the right."""
    d = col_number(day)
    y = col_number(year)
    sheet.text(f"{col_letters(d - 1)}{row}", f"{col_letters(d - 1)}{row}", "«", S_LABEL_RIGHT)
    sheet.merge(f"{day}{row}", f"{col_letters(d + 2)}{row}", "", S_LINE)
    sheet.text(f"{col_letters(d + 3)}{row}", f"{col_letters(d + 3)}{row}", "»", S_LABEL)
    sheet.merge(f"{month}{row}", f"{col_letters(y - 3)}{row}", "", S_LINE)
    sheet.text(f"{col_letters(y - 2)}{row}", f"{col_letters(y - 1)}{row}", "20", S_LABEL_RIGHT)
    sheet.merge(f"{year}{row}", f"{col_letters(y + 1)}{row}", "", S_LINE)
    sheet.text(f"{col_letters(y + 2)}{row}", f"{col_letters(y + 3)}{row}", "г.", S_LABEL)


def termination_sheet():
    s = Sheet("Уведомление", COLUMNS, COLUMN_WIDTH)
    title_rows(s, 1, "о прекращении (расторжении) трудового договора или гражданско-правового договора на "
                     "выполнение работ (оказание услуг) с иностранным гражданином (лицом без гражданства)",
               "Форма уведомления работодателем (заказчиком работ, услуг) территориального органа МВД России")
    s.text("A10", "BP10", "Уведомление представляется в", S_LABEL)
    for r in (12, 14, 16):
        line(s, r)
    gap(s, 13)
    gap(s, 15)
    cap(s, 17, "A", "BP", "(наименование территориального органа МВД России)")
    heading(s, 18, "1. Сведения о работодателе (заказчике работ (услуг)):")
    s.text("A19", "BP19", "Статус (нужное отметить знаком «X»):", S_LABEL)
    marks = [("A20", "legal_entity"), ("A22", "sole_proprietor"), ("A24", "advocate"), ("A26", "physical_person"),
             ("AD20", "individual_license_holder"), ("AD22", "foreign_representative_office"),
             ("AD24", "foreign_branch"), ("AD26", "notary")]
    for address, key in marks:
        row, col = split_address(address)
        s.box_pair(address)
        last = col + 27 if col == 1 else COLUMNS
        s.text(f"{col_letters(col + 2)}{row}", f"{col_letters(last)}{row}", STATUS_LABELS[key], S_LABEL)
        s.height(row, 0.5)
        gap(s, row + 1, 0.12)
    s.text("A30", "AR30", "Основной вид экономической деятельности (код по ОКВЭД):", S_LABEL)
    line(s, 30, "AS")
    gap(s, 31)
    s.text("A33", "BP33", "Полное наименование:", S_LABEL)
    for r in (34, 36, 38):
        line(s, r)
        gap(s, r + 1)
    for r in (40, 42, 44):
        line(s, r)
        gap(s, r + 1)
    s.text("A39", "BP39", "ОГРН (ОГРНИП), ИНН, адрес места нахождения (места жительства):", S_LABEL)
    for r in range(45, 51):
        gap(s, r, 0.1)
    for r in (51, 53, 55, 57, 59, 61):
        line(s, r)
        gap(s, r + 1)
    s.text("A63", "R63", "Контактный телефон", S_LABEL)
    line(s, 63, "S")
    heading(s, 65, "2. Сведения об иностранном гражданине (лице без гражданства):")
    for r, name, first, label_end in ((66, "Фамилия", "M", "L"), (68, "Имя", "M", "L"),
                                      (70, "Отчество (при наличии)", "M", "L"), (72, "Гражданство", "O", "N")):
        s.text(f"A{r}", f"{label_end}{r}", name, S_LABEL_WRAP)
        line(s, r, first)
        gap(s, r + 1)
    s.text("A76", "O76", "Дата рождения:", S_LABEL)
    boxes(s, ["P76", "R76", "W76", "Y76", "AD76", "AF76", "AH76", "AJ76"])
    s.height(76, 0.5)
    cap(s, 77, "P", "S", "число")
    cap(s, 77, "W", "Z", "месяц")
    cap(s, 77, "AD", "AK", "год")
    s.text("A79", "AD79", "Документ, удостоверяющий личность:", S_LABEL)
    line(s, 79, "AE")
    gap(s, 80)
    s.text("A81", "F81", "серия", S_LABEL)
    boxes(s, ["G81", "I81", "K81", "M81", "O81", "Q81", "S81"])
    s.text("U81", "W81", "№", S_CAPTION)
    boxes(s, ["X81", "Z81", "AB81", "AD81", "AF81", "AH81", "AJ81", "AL81", "AN81", "AP81"])
    s.text("AR81", "AX81", "выдан", S_LABEL_RIGHT)
    boxes(s, ["AY81", "BA81", "BD81", "BF81", "BI81", "BK81", "BM81", "BO81"])
    s.height(81, 0.5)
    gap(s, 82)
    s.text("A84", "L84", "Кем выдан", S_LABEL)
    line(s, 84, "M")
    gap(s, 85)
    line(s, 86, "M")
    s.page_breaks.append(87)
    heading(s, 90, "3. Сведения о документе, подтверждающем право на осуществление трудовой деятельности:", 0.7)
    s.text("A93", "U93", "Наименование документа", S_LABEL)
    line(s, 93, "V", "BI")
    gap(s, 94)
    s.text("A95", "E95", "серия", S_LABEL)
    boxes(s, ["F95", "H95", "J95", "L95", "N95", "P95", "R95"])
    s.text("T95", "V95", "№", S_CAPTION)
    boxes(s, ["W95", "Y95", "AA95", "AC95", "AE95", "AG95", "AI95", "AK95", "AM95", "AO95"])
    s.text("AR95", "AX95", "выдан", S_LABEL_RIGHT)
    boxes(s, ["AY95", "BA95", "BD95", "BF95", "BI95", "BK95", "BM95", "BO95"])
    s.height(95, 0.5)
    gap(s, 96)
    s.text("A97", "N97", "Кем выдан", S_LABEL)
    line(s, 97, "O")
    gap(s, 98)
    line(s, 99, "O")
    gap(s, 100)
    s.text("A101", "O101", "Срок действия: с", S_LABEL)
    boxes(s, ["P101", "R101", "U101", "W101", "Z101", "AB101", "AD101", "AF101"])
    s.text("AH101", "AK101", "по", S_CAPTION)
    boxes(s, ["AL101", "AN101", "AQ101", "AS101", "AV101", "AX101", "AZ101", "BB101"])
    s.height(101, 0.5)
    heading(s, 110, "4. Сведения о трудовой деятельности:")
    s.text("A113", "BP113", "Профессия (специальность, должность, вид трудовой деятельности):", S_LABEL)
    for r in (115, 117, 119):
        line(s, r)
        gap(s, r + 1)
    s.text("A122", "BP122", "Прекращен (расторгнут) (нужное отметить знаком «X»):", S_LABEL)
    s.box_pair("A124")
    s.text("C124", "S124", "трудовой договор", S_LABEL)
    s.box_pair("U124")
    s.text("W124", "BP124", "гражданско-правовой договор на выполнение работ (оказание услуг)", S_LABEL)
    s.height(124, 0.5)
    s.text("A127", "AP127", "Дата прекращения (расторжения) договора:", S_LABEL)
    boxes(s, ["AQ127", "AS127", "AV127", "AX127", "BA127", "BC127", "BE127", "BG127"])
    s.height(127, 0.5)
    cap(s, 128, "AQ", "AT", "число")
    cap(s, 128, "AV", "AY", "месяц")
    cap(s, 128, "BA", "BH", "год")
    s.text("A132", "BP132", "Договор прекращен (расторгнут) по инициативе иностранного гражданина "
                            "(лица без гражданства):", S_LABEL)
    s.box_pair("D134")
    s.text("F134", "J134", "да", S_LABEL)
    s.box_pair("L134")
    s.text("N134", "R134", "нет", S_LABEL)
    s.height(134, 0.5)
    s.text("A138", "BP138", "Уведомление представил:", S_LABEL)
    s.merge("A140", "BP140", "", S_LINE)
    s.height(140, 0.5)
    cap(s, 141, "A", "BP", "(должность, фамилия, имя, отчество (при наличии) лица, представившего уведомление)")
    letter_date(s, 143, "C", "H", "V")
    s.height(143, 0.5)
    s.text("AE143", "BP143", "(подпись)", S_CAPTION)
    s.text("A145", "AD145", "Представитель по доверенности №", S_LABEL)
    s.merge("AE145", "AI145", "", S_LINE)
    s.text("AJ145", "AK145", "от «", S_LABEL_RIGHT)
    letter_date_tail(s, 145, "AL", "AQ", "BA")
    s.height(145, 0.5)
    s.text("A147", "AC147", "Фамилия, имя, отчество представителя", S_LABEL)
    s.merge("AD147", "BP147", "", S_LINE)
    s.height(147, 0.5)
    s.text("A148", "E148", "паспорт", S_LABEL)
    s.merge("F148", "P148", "", S_LINE)
    s.text("Q148", "S148", "№", S_LABEL_RIGHT)
    s.merge("T148", "AB148", "", S_LINE)
    s.text("AC148", "AH148", "выдан «", S_LABEL_RIGHT)
    letter_date_tail(s, 148, "AI", "AN", "AZ")
    s.height(148, 0.5)
    s.text("A149", "I149", "кем выдан", S_LABEL)
    s.merge("J149", "BP149", "", S_LINE)
    s.height(149, 0.5)
    return s


def letter_date_tail(sheet, row, day, month, year):
    """day» month 20yy г. written at `day`, `month`, `year`; the opening quote stands before `day`."""
    d, m, y = col_number(day), col_number(month), col_number(year)
    sheet.merge(f"{day}{row}", f"{col_letters(m - 2)}{row}", "", S_LINE)
    sheet.text(f"{col_letters(m - 1)}{row}", f"{col_letters(m - 1)}{row}", "»", S_LABEL)
    sheet.merge(f"{month}{row}", f"{col_letters(y - 3)}{row}", "", S_LINE)
    sheet.text(f"{col_letters(y - 2)}{row}", f"{col_letters(y - 1)}{row}", "20", S_LABEL_RIGHT)
    last = min(y + 2, COLUMNS - 2)
    sheet.merge(f"{year}{row}", f"{col_letters(last)}{row}", "", S_LINE)
    sheet.text(f"{col_letters(last + 1)}{row}", f"{col_letters(last + 2)}{row}", "г.", S_LABEL)


def worker_sheet():
    s = Sheet("Сведения о работнике", COLUMNS, COLUMN_WIDTH)
    title_rows(s, 1, "об осуществлении трудовой деятельности иностранным гражданином (лицом без гражданства), "
                     "получившим патент",
               "Форма уведомления иностранным гражданином территориального органа МВД России")
    s.text("A11", "BP11", "Уведомление представляется в", S_LABEL)
    for r in (13, 15, 17):
        line(s, r)
        gap(s, r + 1)
    cap(s, 18, "A", "BP", "(наименование территориального органа МВД России)")
    heading(s, 20, "1. Сведения об иностранном гражданине (лице без гражданства):")
    for r, name, first, label_end in ((22, "Фамилия", "M", "L"), (24, "Имя", "M", "L"),
                                      (26, "Отчество (при наличии)", "M", "L"), (28, "Гражданство", "O", "N")):
        s.text(f"A{r}", f"{label_end}{r}", name, S_LABEL_WRAP)
        line(s, r, first)
        gap(s, r + 1)
    s.text("A30", "P30", "Дата рождения:", S_LABEL)
    boxes(s, ["Q30", "S30", "W30", "Y30", "AC30", "AE30", "AG30", "AI30"])
    s.height(30, 0.5)
    cap(s, 31, "Q", "T", "число")
    cap(s, 31, "W", "Z", "месяц")
    cap(s, 31, "AC", "AJ", "год")
    s.text("A33", "AD33", "Документ, удостоверяющий личность:", S_LABEL)
    line(s, 33, "AE")
    gap(s, 34)
    s.text("A36", "E36", "серия", S_LABEL)
    boxes(s, ["F36", "H36", "J36", "L36", "N36", "P36", "R36"])
    s.text("T36", "V36", "№", S_CAPTION)
    boxes(s, ["W36", "Y36", "AA36", "AC36", "AE36", "AG36", "AI36", "AK36", "AM36"])
    s.height(36, 0.5)
    gap(s, 37)
    s.text("A38", "K38", "дата выдачи", S_LABEL)
    boxes(s, ["L38", "N38", "R38", "T38", "X38", "Z38", "AB38", "AD38"])
    s.height(38, 0.5)
    cap(s, 39, "L", "O", "число")
    cap(s, 39, "R", "U", "месяц")
    cap(s, 39, "X", "AE", "год")
    s.text("A41", "L41", "Кем выдан", S_LABEL)
    line(s, 41, "M")
    gap(s, 42)
    line(s, 43, "M")
    heading(s, 46, "2. Сведения о патенте:")
    s.text("A48", "D48", "серия", S_LABEL)
    boxes(s, ["E48", "G48", "I48", "K48", "M48", "O48", "Q48"])
    s.text("S48", "T48", "№", S_CAPTION)
    boxes(s, ["U48", "W48", "Y48", "AA48", "AC48", "AE48", "AG48", "AI48", "AK48", "AM48"])
    s.text("AO48", "AR48", "выдан", S_LABEL_RIGHT)
    boxes(s, ["AS48", "AU48", "AX48", "AZ48", "BC48", "BE48", "BG48", "BI48"])
    s.height(48, 0.5)
    cap(s, 49, "AS", "AV", "число")
    cap(s, 49, "AX", "BA", "месяц")
    cap(s, 49, "BC", "BJ", "год")
    heading(s, 52, "3. Профессия (специальность, должность, вид трудовой деятельности):")
    for r in (54, 56, 58):
        line(s, r)
        gap(s, r + 1)
    s.text("A60", "BP60", "Продолжение — на следующем листе.", S_CAPTION)
    return s


def activity_sheet():
    s = Sheet("Трудовая деятельность", COLUMNS, COLUMN_WIDTH)
    heading(s, 1, "4. Адрес места осуществления трудовой деятельности:")
    gap(s, 2)
    line(s, 3)
    gap(s, 4)
    line(s, 5)
    heading(s, 8, "5. Трудовая деятельность осуществляется на основании (нужное отметить знаком «X»):", 0.5)
    s.box_pair("A11")
    s.text("C11", "P11", "трудового договора", S_LABEL)
    s.box_pair("R11")
    s.text("T11", "BP11", "гражданско-правового договора на выполнение работ (оказание услуг)", S_LABEL)
    s.height(11, 0.5)
    gap(s, 12)
    s.box_pair("A13")
    s.text("C13", "BP13", "устной договоренности с физическим лицом для личных, домашних и иных подобных нужд",
           S_LABEL)
    s.height(13, 0.5)
    s.text("A17", "AP17", "Дата заключения договора (договоренности):", S_LABEL)
    boxes(s, ["AQ17", "AS17", "AV17", "AX17", "BA17", "BC17", "BE17", "BG17"])
    s.height(17, 0.5)
    cap(s, 18, "AQ", "AT", "число")
    cap(s, 18, "AV", "AY", "месяц")
    cap(s, 18, "BA", "BH", "год")
    s.text("A19", "AF19", "6. ИНН (при наличии):", S_HEADING)
    line(s, 20, "I", "AF")
    # The rest of row 20 is no box: a range that begins on the row above closes the line.
    s.merge("AG19", "BP20", "", S_PLAIN)
    heading(s, 23, "7. Полис добровольного медицинского страхования (договор о предоставлении платных "
                   "медицинских услуг):", 0.7)
    for r in (26, 28, 30):
        line(s, r)
        gap(s, r + 1)
    heading(s, 35, "8. Контактные данные:")
    s.text("A38", "R38", "Телефон", S_LABEL)
    line(s, 38, "S")
    gap(s, 39)
    s.text("A40", "R40", "Электронная почта", S_LABEL)
    line(s, 40, "S")
    heading(s, 43, "9. Сведения о заказчике работ (услуг) по устной договоренности (фамилия, имя, отчество "
                   "(при наличии), ИНН, ОГРН / ОГРНИП):", 0.7)
    for r in (46, 49, 52, 55, 58, 61, 64, 67):
        line(s, r)
        gap(s, r + 1, 0.1)
        gap(s, r + 2, 0.1)
    return s


def signature_sheet():
    s = Sheet("Подпись", COLUMNS, COLUMN_WIDTH)
    for r in (1, 4, 7):
        line(s, r)
        gap(s, r + 1, 0.1)
        gap(s, r + 2, 0.1)
    cap(s, 9, "A", "BP", "(адрес места жительства заказчика работ (услуг) по устной договоренности)")
    s.text("A11", "R11", "Телефон заказчика", S_LABEL)
    line(s, 11, "S")
    s.text("A16", "BP16", "Достоверность представленных сведений подтверждаю.", S_LABEL)
    s.merge("AK19", "BP19", "", S_LINE)
    s.height(19, 0.5)
    cap(s, 20, "AK", "BP", "(подпись иностранного гражданина)")
    letter_date(s, 21, "B", "G", "U")
    s.height(21, 0.5)
    cap(s, 22, "A", "Z", "(дата заполнения)")
    return s


# ---------------------------------------------------------------- main

def convert_to_xls(soffice, xlsx, out_dir):
    with tempfile.TemporaryDirectory(prefix="kadrion-forms-") as tmp:
        profile = Path(tmp, "profile").as_uri()
        subprocess.run([soffice, "--headless", "--norestore", "--nolockcheck", f"-env:UserInstallation={profile}",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, str(xlsx)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        result = Path(tmp, xlsx.stem + ".xls")
        data = result.read_bytes()
        if not data.startswith(bytes.fromhex("D0CF11E0A1B11AE1")):
            raise SystemExit("LibreOffice wrote no XLS workbook")
        shutil.copyfile(result, Path(out_dir, TERMINATION))


def main():
    root = Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(root / "resources/templates/sources/official"))
    parser.add_argument("--soffice", default=shutil.which("soffice") or "soffice")
    parser.add_argument("--keep-xlsx", action="store_true", help="also keep the termination form as XLSX")
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    hire_form(out / HIRE)
    appendix_form(out / APPENDIX,
                  "к уведомлению о заключении (прекращении, расторжении) трудового договора или "
                  "гражданско-правового договора на выполнение работ (оказание услуг) с иностранным гражданином "
                  "(лицом без гражданства)",
                  "Приложение к уведомлению работодателя (заказчика работ, услуг)")
    appendix_form(out / PATENT_APPENDIX,
                  "к уведомлению об осуществлении трудовой деятельности иностранным гражданином (лицом без "
                  "гражданства), получившим патент",
                  "Приложение к уведомлению иностранного гражданина")
    save_xlsx(out / PATENT_WORKER, [worker_sheet(), activity_sheet(), signature_sheet()],
              "Уведомление об осуществлении трудовой деятельности по патенту")
    with tempfile.TemporaryDirectory(prefix="kadrion-forms-") as tmp:
        xlsx = Path(tmp, "termination.xlsx")
        save_xlsx(xlsx, [termination_sheet()], "Уведомление о прекращении договора с иностранным гражданином")
        if args.keep_xlsx:
            shutil.copyfile(xlsx, out / (Path(TERMINATION).stem + ".xlsx"))
        convert_to_xls(args.soffice, xlsx, out)
    for name in sorted(os.listdir(out)):
        print(name)


if __name__ == "__main__":
    main()
