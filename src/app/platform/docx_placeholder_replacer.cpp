/*
 * Each paragraph is flattened into one string, with a side list tying stretches of that string to
 * the elements they came from; placeholders are located in the string and only the text elements
 * they overlap are rewritten. The document-level function feeds in body paragraphs, then table
 * cells, then headers and footers, and sums the counts. Offsets into the string are the
 * coordinates shared by pieces and matches, so both lists must stay in ascending order. Matching
 * is finished before the first edit, because rewriting removes the nodes the pieces point to.
 */
#include "platform/docx_placeholder_replacer.h"

#include "platform/xml_support.h"

#include <pugixml.hpp>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Node = pugi::xml_node;

// WordprocessingML names with the prefix the paragraph's part binds (usually "w").
struct Names {
    std::string prefix;

    explicit Names(Node paragraph) : prefix(xml_support::prefix_of(paragraph)) {}

    std::string of(const char *local) const { return xml_support::qualified(prefix, local); }
    bool is(Node node, const char *local) const { return xml_support::has_name(node, prefix, local); }
};

// Runs in document order, also inside hyperlinks, insertions, simple fields, smart tags and
// inline content controls; deleted and moved-away runs are not text.
void collect_runs(const Names &n, Node paragraph, std::vector<Node> &runs) {
    static const char *const kContainers[] = {"hyperlink", "ins", "smartTag", "fldSimple", "customXml",
                                              "moveTo",    "dir", "bdo"};
    // Holds the sibling to continue with after each container that was entered. An explicit stack
    // replaces recursion, so deep nesting cannot exhaust the call stack.
    std::vector<Node> resume;
    Node at = paragraph.first_child();
    while (at || !resume.empty()) {
        // The popped sibling is null when the container was its parent's last child; the loop then
        // comes back here and pops the next level.
        if (!at) {
            at = resume.back();
            resume.pop_back();
            continue;
        }
        const Node next = at.next_sibling();
        if (n.is(at, "r")) {
            runs.push_back(at);
        } else if (n.is(at, "sdt")) {
            // A content control without sdtContent is stepped over like any other unknown element.
            if (const Node content = at.child(n.of("sdtContent").c_str())) {
                resume.push_back(next);
                at = content.first_child();
                continue;
            }
        } else if (std::any_of(std::begin(kContainers), std::end(kContainers),
                               [&](const char *container) { return n.is(at, container); })) {
            resume.push_back(next);
            at = at.first_child();
            continue;
        }
        at = next;
    }
}

using xml_support::node_text;

// One piece of a paragraph's text: a w:t element (text) or a tab or break (one character
// that no placeholder can span).
struct Piece {
    Node node;
    Node run;
    // Offset of this piece in the paragraph's joined text.
    qsizetype start = 0;
    QString text; // empty for a tab or break
    bool is_text = false;
};

// Half-open range in the joined text, both pairs of braces included.
struct Match {
    qsizetype start;
    qsizetype end;
    QString value;
};

// XML text cannot contain U+0000, so the mark never collides with a real character.
constexpr QChar kNotText = QChar(0); // stands for a tab or break in the searched text

// The text must not be empty, since front() and back() read its first and last character.
void append_text_node(Node run, Node before, const Names &n, const QString &text) {
    Node t = run.insert_child_before(n.of("t").c_str(), before);
    // Without this attribute Word drops spaces at the edges of the element.
    if (text.front().isSpace() || text.back().isSpace())
        t.append_attribute("xml:space") = "preserve";
    t.append_child(pugi::node_pcdata).set_value(xml_support::utf8(text).c_str());
}

// Writes segments (literal text of the template, and values whose tabs and line breaks
// become elements) in place of the w:t `replaced`.
void write_segments(const Names &n, Node run, Node replaced, const QList<QPair<QString, bool>> &segments) {
    // Gathers neighbouring segments, so "Dear ", the value "Ann" and "," end up in one element,
    // "Dear Ann,". Only a tab or line break splits it.
    QString buffer;
    const auto flush = [&] {
        if (!buffer.isEmpty())
            append_text_node(run, replaced, n, buffer);
        buffer.clear();
    };
    for (const auto &[text, is_value] : segments) {
        if (!is_value) {
            buffer += text;
            continue;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\t') {
                flush();
                run.insert_child_before(n.of("tab").c_str(), replaced);
            } else if (c == u'\r' || c == u'\n') {
                // A "\r\n" pair counts as one break: "a\r\nb" gives text, break, text.
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                flush();
                run.insert_child_before(n.of("br").c_str(), replaced);
            } else {
                buffer += c;
            }
        }
    }
    flush();
    // Removed last because it marks the insertion point for everything above. With no segments,
    // this removal is the whole effect.
    run.remove_child(replaced);
}

// Formatting alone does not keep a run; any other element, such as a picture or a tab, does.
bool run_is_empty(const Names &n, Node run) {
    for (Node c = run.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !n.is(c, "rPr"))
            return false;
    return true;
}

} // namespace

// Returns the number of placeholders replaced. On zero it leaves before any edit and without
// marking the part as changed.
int replace_paragraph_placeholders(const DocxParagraph &paragraph, const QHash<QString, QString> &values) {
    const Node p(paragraph.xml_node());
    const Names n(p);
    std::vector<Node> runs;
    collect_runs(n, p, runs);

    std::vector<Piece> pieces;
    QString searched;
    for (Node run : runs)
        for (Node c = run.first_child(); c; c = c.next_sibling()) {
            // Pieces are added in text order, and each start is the length of the text before it.
            // A break of another type, such as a page break, adds nothing to the text; a missing
            // type attribute reads as an empty string and counts as a line break.
            if (n.is(c, "t")) {
                Piece piece{c, run, searched.size(), node_text(c), true};
                searched += piece.text;
                pieces.push_back(std::move(piece));
            } else if (n.is(c, "tab") || n.is(c, "ptab") || n.is(c, "cr") || n.is(c, "noBreakHyphen") ||
                       (n.is(c, "br") && (!*c.attribute(n.of("type").c_str()).value() ||
                                          std::strcmp(c.attribute(n.of("type").c_str()).value(), "textWrapping") == 0))) {
                pieces.push_back(Piece{c, run, searched.size(), QString(), false});
                searched += kNotText;
            }
        }
    if (!searched.contains(QLatin1StringView("{{")))
        return 0;

    // One pass from left to right over the template's own text.
    std::vector<Match> matches;
    const qsizetype size = searched.size();
    for (qsizetype i = 0; i + 1 < size;) {
        if (searched[i] != u'{' || searched[i + 1] != u'{') {
            ++i;
            continue;
        }
        qsizetype k = i + 2;
        // A key ends at any brace, tab or break. For "{{ab}}" at 0, k stops at 4, the key is "ab"
        // and the match is [0, 6). The key is looked up exactly, spaces included.
        while (k < size && searched[k] != u'{' && searched[k] != u'}' && searched[k] != kNotText)
            ++k;
        if (k + 1 < size && searched[k] == u'}' && searched[k + 1] == u'}') {
            const auto found = values.constFind(searched.mid(i + 2, k - i - 2));
            if (found != values.constEnd()) {
                matches.push_back({i, k + 2, xml_support::xml_safe(*found)});
                i = k + 2;
                continue;
            }
        }
        // Advancing by one character, not two, lets "{{{name}}" fail at 0 and still match at 1.
        ++i;
    }
    if (matches.empty())
        return 0;

    QSet<pugi::xml_node_struct *> touched_runs;
    size_t m = 0;
    for (const Piece &piece : pieces) {
        if (!piece.is_text)
            continue;
        const qsizetype begin = piece.start, end = piece.start + piece.text.size();
        // Skips matches that ended before this piece. One that reaches into the next piece stays
        // current, so several pieces can share it.
        while (m < matches.size() && matches[m].end <= begin)
            ++m;
        if (m == matches.size() || matches[m].start >= end)
            continue;
        QList<QPair<QString, bool>> segments;
        qsizetype cursor = begin;
        // Example: pieces "Hi {{na" [0, 7) and "me}}!" [7, 12) with the match [3, 11). The first
        // yields "Hi " and the value, and the cursor stops at 7. The second starts after the match
        // began, so it adds no value, moves the cursor to 11 and keeps "!".
        for (size_t j = m; j < matches.size() && matches[j].start < end; ++j) {
            const Match &match = matches[j];
            if (match.start > cursor)
                segments.append({piece.text.mid(cursor - begin, match.start - cursor), false});
            if (match.start >= begin)
                segments.append({match.value, true});
            cursor = std::min(match.end, end);
        }
        if (cursor < end)
            segments.append({piece.text.mid(cursor - begin), false});
        write_segments(n, piece.run, piece.node, segments);
        touched_runs.insert(piece.run.internal_object());
    }
    // Waits until all pieces are written, because several may lie in one run. Runs that were
    // already empty in the template are not in the set and stay. The parent is asked for since a
    // run may sit inside a hyperlink or another container.
    for (Node run : runs)
        if (touched_runs.contains(run.internal_object()) && run_is_empty(n, run))
            run.parent().remove_child(run);
    paragraph.mark_changed();
    return int(matches.size());
}

int replace_docx_placeholders(DocxDocument &document, const QHash<QString, QString> &values) {
    int replaced = 0;
    for (const DocxParagraph &p : document.paragraphs())
        replaced += replace_paragraph_placeholders(p, values);

    // Tables nested in cells are taken from a work list, so no depth of nesting can exhaust the stack.
    QList<DocxTable> tables = document.tables();
    // The size is read again on each turn because nested tables are appended during the loop.
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // A copy, not a reference: appending may reallocate the list.
        const DocxTable table = tables[i];
        for (const DocxRow &row : table.rows())
            for (const DocxCell &cell : row.cells()) {
                for (const DocxBlock &block : cell.blocks()) {
                    if (const auto *p = std::get_if<DocxParagraph>(&block))
                        replaced += replace_paragraph_placeholders(*p, values);
                    else
                        tables.append(std::get<DocxTable>(block));
                }
            }
    }

    // Sections can share a header or footer part. Visiting it twice would search the inserted
    // values, so a value containing "{{x}}" could itself be replaced.
    QSet<QString> parts;
    for (const DocxSection &section : document.sections())
        for (const auto &header_footer : {section.header(), section.footer()}) {
            if (!header_footer || parts.contains(header_footer->part_name()))
                continue;
            parts.insert(header_footer->part_name());
            for (const DocxParagraph &p : header_footer->paragraphs())
                replaced += replace_paragraph_placeholders(p, values);
        }
    return replaced;
}
