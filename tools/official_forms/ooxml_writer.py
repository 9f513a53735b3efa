"""Small DOCX and XLSX writers for the official source forms (standard library only)."""

import zipfile
from xml.sax.saxutils import escape

FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def _attr(value):
    return escape(str(value), {'"': "&quot;"})


def _write_zip(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


def _core(title):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            f'<dc:title>{escape(title)}</dc:title></cp:coreProperties>')


# ---------------------------------------------------------------- DOCX

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


class Cell:
    """One table cell: `span` grid columns; `box` draws all four borders; `line` only the bottom one."""

    def __init__(self, text="", span=1, box=False, line=False, size=8, bold=False, italic=False, align="left",
                 valign="center"):
        self.text, self.span, self.box, self.line = text, span, box, line
        self.size, self.bold, self.italic, self.align, self.valign = size, bold, italic, align, valign


def box(n=1):
    return [Cell(box=True, align="center") for _ in range(n)]


def blank(n=1):
    return [Cell() for _ in range(n)]


class Docx:
    def __init__(self, title, text_width):
        self.title = title
        self.text_width = text_width
        self.body = []
        self.table_count = 0

    def para(self, text="", size=8, bold=False, italic=False, align="left", before=0, after=0):
        runs = ""
        for i, line in enumerate(text.split("\n")):
            if i:
                runs += "<w:r><w:br/></w:r>"
            if line:
                runs += f'<w:r>{self._rpr(size, bold, italic)}<w:t xml:space="preserve">{escape(line)}</w:t></w:r>'
        ppr = (f'<w:pPr><w:spacing w:before="{before}" w:after="{after}" w:line="240" w:lineRule="auto"/>'
               f'<w:jc w:val="{align}"/>{self._rpr(size, bold, italic, mark=True)}</w:pPr>')
        self.body.append(f"<w:p>{ppr}{runs}</w:p>")

    def page_break(self):
        self.body.append('<w:p><w:pPr><w:spacing w:before="0" w:after="0"/></w:pPr><w:r><w:br w:type="page"/></w:r></w:p>')

    def gap(self, points=2):
        """A paragraph that keeps two tables apart (Word joins adjacent tables)."""
        self.body.append(f'<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="{points * 20}" '
                         f'w:lineRule="exact"/><w:rPr><w:sz w:val="{points * 2}"/></w:rPr></w:pPr></w:p>')

    @staticmethod
    def _rpr(size, bold, italic, mark=False):
        inner = ("<w:b/>" if bold else "") + ("<w:i/>" if italic else "") + \
                f'<w:sz w:val="{size * 2}"/><w:szCs w:val="{size * 2}"/>'
        return f"<w:rPr>{inner}</w:rPr>"

    def table(self, index, grid, rows, heights=None):
        """`grid`: column widths in twips; `rows`: lists of Cell whose spans add up to len(grid)."""
        assert index == self.table_count, f"table {index} built as {self.table_count}"
        self.table_count += 1
        heights = heights or [300] * len(rows)
        xml = ['<w:tbl><w:tblPr><w:tblW w:w="%d" w:type="dxa"/><w:tblLayout w:type="fixed"/>' % sum(grid),
               '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="28" w:type="dxa"/>'
               '<w:bottom w:w="0" w:type="dxa"/><w:right w:w="28" w:type="dxa"/></w:tblCellMar>'
               '<w:tblLook w:val="0000"/></w:tblPr><w:tblGrid>']
        xml += [f'<w:gridCol w:w="{w}"/>' for w in grid]
        xml.append("</w:tblGrid>")
        for row, height in zip(rows, heights):
            assert sum(c.span for c in row) == len(grid), f"table {index}: row spans {sum(c.span for c in row)}"
            rule = "exact" if height > 0 else "atLeast"
            xml.append(f'<w:tr><w:trPr><w:trHeight w:val="{abs(height)}" w:hRule="{rule}"/></w:trPr>')
            col = 0
            for c in row:
                width = sum(grid[col:col + c.span])
                col += c.span
                borders = ""
                if c.box:
                    borders = "".join(f'<w:{s} w:val="single" w:sz="6" w:space="0" w:color="000000"/>'
                                      for s in ("top", "left", "bottom", "right"))
                elif c.line:
                    borders = '<w:bottom w:val="single" w:sz="6" w:space="0" w:color="000000"/>'
                tcpr = f'<w:tcW w:w="{width}" w:type="dxa"/>'
                if c.span > 1:
                    tcpr += f'<w:gridSpan w:val="{c.span}"/>'
                if borders:
                    tcpr += f"<w:tcBorders>{borders}</w:tcBorders>"
                tcpr += f'<w:vAlign w:val="{c.valign}"/>'
                if c.text:
                    runs = ""
                    for i, line in enumerate(c.text.split("\n")):
                        if i:
                            runs += "<w:r><w:br/></w:r>"
                        runs += (f'<w:r>{self._rpr(c.size, c.bold, c.italic)}'
                                 f'<w:t xml:space="preserve">{escape(line)}</w:t></w:r>')
                    para = (f'<w:p><w:pPr><w:jc w:val="{c.align}"/>{self._rpr(c.size, c.bold, c.italic)}'
                            f'</w:pPr>{runs}</w:p>')
                else:
                    para = "<w:p/>"
                xml.append(f"<w:tc><w:tcPr>{tcpr}</w:tcPr>{para}</w:tc>")
            xml.append("</w:tr>")
        xml.append("</w:tbl>")
        self.body.append("".join(xml))

    def save(self, path, margins=(567, 680, 567, 680)):
        top, right, bottom, left = margins
        document = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="{W_NS}" '
                    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>'
                    + "".join(self.body) +
                    '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
                    f'<w:pgMar w:top="{top}" w:right="{right}" w:bottom="{bottom}" w:left="{left}" w:header="340" '
                    'w:footer="340" w:gutter="0"/></w:sectPr></w:body></w:document>')
        styles = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="{W_NS}">'
                  '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" '
                  'w:hAnsi="Times New Roman" w:cs="Times New Roman" w:eastAsia="Times New Roman"/>'
                  '<w:sz w:val="20"/><w:szCs w:val="20"/><w:lang w:val="ru-RU"/></w:rPr></w:rPrDefault>'
                  '<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/>'
                  '</w:pPr></w:pPrDefault></w:docDefaults>'
                  # What a box receives is a bare paragraph: the Normal style centres it.
                  '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>'
                  '<w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr>'
                  '</w:style><w:style w:type="table" w:default="1" w:styleId="TableNormal">'
                  '<w:name w:val="Normal Table"/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar>'
                  '<w:top w:w="0" w:type="dxa"/><w:left w:w="28" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/>'
                  '<w:right w:w="28" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style></w:styles>')
        settings = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings xmlns:w="{W_NS}">'
                    '<w:defaultTabStop w:val="708"/><w:compat><w:compatSetting w:name="compatibilityMode" '
                    'w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>')
        content_types = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'wordprocessingml.document.main+xml"/>'
            '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'wordprocessingml.styles+xml"/>'
            '<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'wordprocessingml.settings+xml"/>'
            '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.'
            'core-properties+xml"/></Types>')
        rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
                'officeDocument" Target="word/document.xml"/>'
                '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/'
                'metadata/core-properties" Target="docProps/core.xml"/></Relationships>')
        doc_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    'relationships/styles" Target="styles.xml"/>'
                    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    'relationships/settings" Target="settings.xml"/></Relationships>')
        _write_zip(path, [("[Content_Types].xml", content_types), ("_rels/.rels", rels),
                          ("word/document.xml", document), ("word/_rels/document.xml.rels", doc_rels),
                          ("word/styles.xml", styles), ("word/settings.xml", settings),
                          ("docProps/core.xml", _core(self.title))])


# ---------------------------------------------------------------- XLSX

def col_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def col_letters(n):
    out = ""
    while n:
        n, rem = divmod(n - 1, 26)
        out = chr(65 + rem) + out
    return out


def split_address(address):
    i = 0
    while address[i].isalpha():
        i += 1
    return int(address[i:]), col_number(address[:i])


# Cell styles (index into cellXfs).
S_PLAIN, S_BOX, S_LABEL, S_TITLE, S_CAPTION, S_LINE, S_HEADING, S_LABEL_WRAP, S_LABEL_RIGHT = range(9)


class Sheet:
    def __init__(self, name, columns, column_width):
        self.name = name
        self.columns = columns
        self.column_width = column_width
        self.cells = {}  # (row, col) -> (text, style)
        self.merges = []
        self.heights = {}
        self.page_breaks = []  # a new page begins after each of these rows

    def _covered(self, row, col):
        for (r1, c1, r2, c2) in self.merges:
            if r1 <= row <= r2 and c1 <= col <= c2:
                return True
        return False

    def merge(self, first, last, text="", style=S_PLAIN):
        r1, c1 = split_address(first)
        r2, c2 = split_address(last)
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                assert not self._covered(r, c), f"{self.name}: {col_letters(c)}{r} merged twice"
        if (r1, c1) != (r2, c2):
            self.merges.append((r1, c1, r2, c2))
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                self.cells[(r, c)] = (text if (r, c) == (r1, c1) else "", style)

    def text(self, first, last, text, style=S_LABEL):
        self.merge(first, last, text, style)
        if style != S_CAPTION:
            row = split_address(first)[0]
            self.heights[row] = max(self.heights.get(row, 0), 0.42)

    def box_pair(self, address):
        """A box two columns wide whose top-left cell is `address`."""
        row, col = split_address(address)
        self.merge(address, f"{col_letters(col + 1)}{row}", "", S_BOX)

    def box_run(self, row, first, last):
        """Boxes of two columns from column `first` up to `last` (letters)."""
        c = col_number(first)
        while c + 1 <= col_number(last):
            self.box_pair(f"{col_letters(c)}{row}")
            c += 2

    def height(self, row, cm):
        self.heights[row] = cm

    def xml(self):
        rows = sorted({r for (r, _) in self.cells} | set(self.heights))
        out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
               '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
               'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
               '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>'
               f'<dimension ref="A1:{col_letters(self.columns)}{max(rows)}"/>'
               '<sheetViews><sheetView workbookViewId="0" showGridLines="0"/></sheetViews>'
               # Rows the form leaves out are thin spacers.
               '<sheetFormatPr defaultRowHeight="4" customHeight="1"/>'
               f'<cols><col min="1" max="{self.columns}" width="{self.column_width}" customWidth="1"/></cols>'
               '<sheetData>']
        for r in rows:
            attrs = f' r="{r}"'
            if r in self.heights:
                attrs += f' ht="{self.heights[r] * 28.35:.2f}" customHeight="1"'
            out.append(f"<row{attrs}>")
            for c in sorted(col for (rr, col) in self.cells if rr == r):
                text, style = self.cells[(r, c)]
                ref = f"{col_letters(c)}{r}"
                if text:
                    out.append(f'<c r="{ref}" s="{style}" t="inlineStr"><is><t xml:space="preserve">'
                               f'{escape(text)}</t></is></c>')
                else:
                    out.append(f'<c r="{ref}" s="{style}"/>')
            out.append("</row>")
        out.append("</sheetData>")
        if self.merges:
            out.append(f'<mergeCells count="{len(self.merges)}">')
            for (r1, c1, r2, c2) in self.merges:
                out.append(f'<mergeCell ref="{col_letters(c1)}{r1}:{col_letters(c2)}{r2}"/>')
            out.append("</mergeCells>")
        out.append('<printOptions horizontalCentered="1"/>'
                   '<pageMargins left="0.4" right="0.4" top="0.4" bottom="0.4" header="0.2" footer="0.2"/>'
                   '<pageSetup paperSize="9" orientation="portrait" fitToWidth="1" fitToHeight="0"/>')
        if self.page_breaks:
            out.append(f'<rowBreaks count="{len(self.page_breaks)}" manualBreakCount="{len(self.page_breaks)}">')
            out += [f'<brk id="{r}" max="16383" man="1"/>' for r in self.page_breaks]
            out.append("</rowBreaks>")
        out.append("</worksheet>")
        return "".join(out)


def save_xlsx(path, sheets, title):
    fonts = ('<fonts count="6">'
             '<font><sz val="9"/><name val="Times New Roman"/><family val="1"/></font>'
             '<font><sz val="10"/><name val="Times New Roman"/><family val="1"/></font>'
             '<font><sz val="8"/><name val="Times New Roman"/><family val="1"/></font>'
             '<font><b/><sz val="10"/><name val="Times New Roman"/><family val="1"/></font>'
             '<font><i/><sz val="6"/><name val="Times New Roman"/><family val="1"/></font>'
             '<font><b/><sz val="8"/><name val="Times New Roman"/><family val="1"/></font></fonts>')
    borders = ('<borders count="3"><border><left/><right/><top/><bottom/><diagonal/></border>'
               '<border><left style="thin"><color rgb="FF000000"/></left><right style="thin"><color rgb="FF000000"/>'
               '</right><top style="thin"><color rgb="FF000000"/></top><bottom style="thin"><color rgb="FF000000"/>'
               '</bottom><diagonal/></border>'
               '<border><left/><right/><top/><bottom style="thin"><color rgb="FF000000"/></bottom><diagonal/></border>'
               '</borders>')

    def xf(font, border, horizontal, vertical="center", wrap=False):
        wrap_attr = ' wrapText="1"' if wrap else ""
        return (f'<xf numFmtId="49" fontId="{font}" fillId="0" borderId="{border}" xfId="0" applyNumberFormat="1" '
                f'applyFont="1" applyBorder="1" applyAlignment="1"><alignment horizontal="{horizontal}" '
                f'vertical="{vertical}"{wrap_attr}/></xf>')

    xfs = [xf(0, 0, "general"),           # S_PLAIN
           xf(1, 1, "center"),            # S_BOX
           xf(2, 0, "left"),              # S_LABEL
           xf(3, 0, "center", wrap=True), # S_TITLE
           xf(4, 0, "center", "top"),     # S_CAPTION
           xf(1, 2, "center"),            # S_LINE
           xf(5, 0, "left", wrap=True),   # S_HEADING
           xf(2, 0, "left", wrap=True),   # S_LABEL_WRAP
           xf(2, 0, "right")]             # S_LABEL_RIGHT
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
              '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              + fonts + '<fills count="2"><fill><patternFill patternType="none"/></fill>'
              '<fill><patternFill patternType="gray125"/></fill></fills>' + borders +
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              f'<cellXfs count="{len(xfs)}">' + "".join(xfs) + '</cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>')
    workbook = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                + "".join(f'<sheet name="{_attr(s.name)}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
                          for i, s in enumerate(sheets)) + '</sheets></workbook>')
    wb_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               + "".join(f'<Relationship Id="rId{i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/'
                         f'2006/relationships/worksheet" Target="worksheets/sheet{i + 1}.xml"/>'
                         for i in range(len(sheets))) +
               f'<Relationship Id="rId{len(sheets) + 1}" Type="http://schemas.openxmlformats.org/officeDocument/'
               '2006/relationships/styles" Target="styles.xml"/></Relationships>')
    content_types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                     '<Default Extension="xml" ContentType="application/xml"/>'
                     '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
                     'officedocument.spreadsheetml.sheet.main+xml"/>'
                     + "".join(f'<Override PartName="/xl/worksheets/sheet{i + 1}.xml" ContentType="application/'
                               'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                               for i in range(len(sheets))) +
                     '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-'
                     'officedocument.spreadsheetml.styles+xml"/>'
                     '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.'
                     'core-properties+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="xl/workbook.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/'
            'metadata/core-properties" Target="docProps/core.xml"/></Relationships>')
    parts = [("[Content_Types].xml", content_types), ("_rels/.rels", rels), ("xl/workbook.xml", workbook),
             ("xl/_rels/workbook.xml.rels", wb_rels), ("xl/styles.xml", styles)]
    parts += [(f"xl/worksheets/sheet{i + 1}.xml", s.xml()) for i, s in enumerate(sheets)]
    parts.append(("docProps/core.xml", _core(title)))
    _write_zip(path, parts)
