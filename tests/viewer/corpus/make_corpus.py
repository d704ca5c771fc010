#!/usr/bin/env python3
"""Writes the corpus: for every shape its template and its expected document, as LibreOffice
flat XML (NAME.t.fodt, NAME.e.fodt) and, where markdown can say it, as pandoc markdown
(NAME.t.md, NAME.e.md), the picture (logo.png) and the data file in Windows-1251 (NAME.txt).

Usage: make_corpus.py OUT_DIR [SHAPE...]
"""

import os
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shapes  # noqa: E402

NS = {
    'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
    'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
    'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
    'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
    'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
    'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
    'xlink': 'http://www.w3.org/1999/xlink',
    'svg': 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
}

FONT = ('style:font-name="Liberation Serif" fo:font-size="12pt" '
        'fo:language="ru" fo:country="RU"')


def pstyle(name, para='', text='', parent='Standard', extra=''):
    return (f'<style:style style:name="{name}" style:family="paragraph" '
            f'style:parent-style-name="{parent}"{extra}>'
            f'<style:paragraph-properties {para}/><style:text-properties {text}/></style:style>')


STYLES = (
    '<style:default-style style:family="paragraph"><style:paragraph-properties '
    'fo:margin-top="0cm" fo:margin-bottom="0.2cm"/>'
    f'<style:text-properties {FONT}/></style:default-style>'
    '<style:style style:name="Standard" style:family="paragraph" style:class="text"/>'
    + pstyle('Heading_20_1', 'fo:margin-top="0.4cm" fo:margin-bottom="0.3cm"',
             'fo:font-size="16pt" fo:font-weight="bold"', extra=' style:display-name="Heading 1"'
             ' style:default-outline-level="1"')
    + pstyle('Table_20_Contents', 'fo:margin-bottom="0cm"', '',
             extra=' style:display-name="Table Contents"')
    + pstyle('Table_20_Heading', 'fo:text-align="center" fo:margin-bottom="0cm"',
             'fo:font-weight="bold"', parent='Table_20_Contents',
             extra=' style:display-name="Table Heading"')
    + pstyle('List_20_Item', 'fo:margin-bottom="0.1cm"', '', extra=' style:display-name="List Item"')
    + pstyle('Group', 'fo:margin-top="0.4cm" fo:keep-with-next="always"', 'fo:font-weight="bold" '
             'fo:font-size="13pt"')
    + pstyle('Label', 'fo:margin-bottom="0cm"', 'fo:font-weight="bold"')
    + pstyle('Label_20_Last', 'fo:margin-bottom="1.2cm"', '', extra=' style:display-name="Label Last"')
    + pstyle('Footnote', 'fo:margin-left="0.6cm" fo:text-indent="-0.6cm"', 'fo:font-size="10pt"')
    + pstyle('Frame_20_contents', '', 'fo:font-style="italic"',
             extra=' style:display-name="Frame contents"')
    + pstyle('Header', 'fo:text-align="end"', 'fo:font-size="10pt"')
    + pstyle('Footer', 'fo:text-align="center"', 'fo:font-size="10pt"')
    + pstyle('Address_20_First', 'fo:break-before="page" fo:margin-bottom="0cm"', '',
             extra=' style:display-name="Address First"')
    + pstyle('Address', 'fo:margin-bottom="0cm"', '')
    + pstyle('Card_20_Title', 'fo:break-before="page" fo:margin-bottom="0.4cm"',
             'fo:font-size="18pt" fo:font-weight="bold"', extra=' style:display-name="Card Title"')
    + '<text:list-style style:name="Numbering_20_123" style:display-name="Numbering 123">'
    + ''.join(f'<text:list-level-style-number text:level="{n}" style:num-suffix="." '
              'style:num-format="1"><style:list-level-properties '
              'text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-'
              f'alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm" '
              f'fo:margin-left="{0.635 * n:.3f}cm"/></style:list-level-properties>'
              '</text:list-level-style-number>' for n in (1, 2))
    + '</text:list-style>'
    + '<text:list-style style:name="List_20_1" style:display-name="List 1">'
    + ''.join(f'<text:list-level-style-bullet text:level="{n}" text:bullet-char="•">'
              '<style:list-level-properties text:list-level-position-and-space-mode='
              '"label-alignment"><style:list-level-label-alignment text:label-followed-by='
              f'"listtab" fo:text-indent="-0.635cm" fo:margin-left="{0.635 * n:.3f}cm"/>'
              '</style:list-level-properties></text:list-level-style-bullet>' for n in (1, 2))
    + '</text:list-style>'
)

TABLE_WIDTHS = {'T1': shapes.WIDTHS, 'B1': [8.0, 8.5], 'M1': [8.0, 4.0, 4.0], 'K1': [8.0, 8.5],
                'K2': [1.5, 10.0, 5.0]}

AUTOMATIC = (
    ''.join(shapes.table_styles(n, w) for n, w in TABLE_WIDTHS.items())
    + '<style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties '
    'fo:padding="0.1cm" fo:border="0.5pt solid #000000"/></style:style>'
    + '<style:style style:name="Cols2" style:family="section"><style:section-properties>'
    '<style:columns fo:column-count="2" fo:column-gap="1cm"/></style:section-properties>'
    '</style:style>'
    + '<style:style style:name="Cols3" style:family="section"><style:section-properties>'
    '<style:columns fo:column-count="3" fo:column-gap="0.5cm"/></style:section-properties>'
    '</style:style>'
    + '<style:style style:name="Frame" style:family="graphic"><style:graphic-properties '
    'style:wrap="parallel" style:vertical-pos="top" style:vertical-rel="paragraph" '
    'style:horizontal-pos="from-left" style:horizontal-rel="paragraph" fo:border="0.5pt solid '
    '#000000" fo:padding="0.2cm"/></style:style>'
    + '<style:style style:name="Address_20_Break" style:family="paragraph" '
    'style:parent-style-name="Address"><style:paragraph-properties fo:break-before="page"/>'
    '</style:style>'
    + '<style:style style:name="English" style:family="text"><style:text-properties '
    'fo:language="en" fo:country="US"/></style:style>'
    + '<style:style style:name="Picture" style:family="graphic"><style:graphic-properties '
    'style:vertical-pos="top" style:vertical-rel="baseline"/></style:style>'
    + '<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" '
    'fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" '
    'fo:margin-right="2cm"/><style:header-style><style:header-footer-properties '
    'fo:min-height="0cm" fo:margin-bottom="0.5cm"/></style:header-style><style:footer-style>'
    '<style:header-footer-properties fo:min-height="0cm" fo:margin-top="0.5cm"/>'
    '</style:footer-style></style:page-layout>'
)


def fodt(body, header=None):
    head = ''
    if header:
        head = f'<style:header>{header[0]}</style:header><style:footer>{header[1]}</style:footer>'
    ns = ' '.join(f'xmlns:{k}="{v}"' for k, v in NS.items())
    return (
        f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {ns} office:version="1.3" '
        'office:mimetype="application/vnd.oasis.opendocument.text">'
        '<office:font-face-decls><style:font-face style:name="Liberation Serif" '
        'svg:font-family="\'Liberation Serif\'" style:font-family-generic="roman"/>'
        '</office:font-face-decls>'
        f'<office:styles>{STYLES}</office:styles>'
        f'<office:automatic-styles>{AUTOMATIC}</office:automatic-styles>'
        '<office:master-styles><style:master-page style:name="Standard" '
        f'style:page-layout-name="pm1">{head}</style:master-page></office:master-styles>'
        f'<office:body><office:text>{body}</office:text></office:body></office:document>\n')


# ---- markdown, from the same body ----

def q(tag):
    ns, name = tag.split(':')
    return f'{{{NS[ns]}}}{name}'


def md_inline(el, notes):
    out = el.text or ''
    for child in el:
        if child.tag == q('text:note'):
            body = child.find(q('text:note-body'))
            n = len(notes) + 1
            notes.append(f'[^{n}]: ' + ' '.join(md_inline(c, notes) for c in body))
            out += f'[^{n}]'
        elif child.tag == q('draw:frame'):
            out += '![](logo.png){width=1.5cm height=1.5cm}'
        else:
            out += md_inline(child, notes)
        out += child.tail or ''
    return out.replace('*', r'\*').replace('_', r'\_') if el.tag == q('text:p') else out


def md_list(el, notes, mark=None, indent=''):
    """A list's lines; an item's later paragraphs and its inner lists are indented under it."""
    if el.get(q('text:style-name')):
        mark = '1.' if el.get(q('text:style-name')) == 'Numbering_20_123' else '-'
    lines = []
    for item in el:
        for i, child in enumerate(item):
            if child.tag == q('text:list'):
                lines += md_list(child, notes, mark, indent + '   ')
            elif i == 0:
                lines.append(f'{indent}{mark} ' + md_inline(child, notes))
            else:
                lines += ['', indent + '   ' + md_inline(child, notes)]
    return lines


def markdown(body):
    ns = ' '.join(f'xmlns:{k}="{v}"' for k, v in NS.items())
    root = ET.fromstring(f'<r {ns}>{body}</r>')
    blocks, notes = [], []
    for el in root:
        if el.tag == q('text:h'):
            # A heading's closing #s are not its text: a directive at its end keeps its last #
            # only escaped.
            text = md_inline(el, notes)
            blocks.append('# ' + (text[:-1] + '\\#' if text.endswith('#') else text))
        elif el.tag == q('text:p'):
            blocks.append(md_inline(el, notes))
        elif el.tag == q('text:list'):
            blocks.append('\n'.join(md_list(el, notes)))
        elif el.tag == q('table:table'):
            rows = [r for r in el.iter(q('table:table-row'))]
            lines = []
            for i, r in enumerate(rows):
                cells = [''.join(md_inline(pp, notes) for pp in c) for c in r]
                lines.append('| ' + ' | '.join(cells) + ' |')
                if i == 0:
                    lines.append('|' + '---|' * len(cells))
            blocks.append('\n'.join(lines))
        else:
            raise ValueError(f'no markdown for {el.tag}')
    return '\n\n'.join(blocks + notes) + '\n'


def write(path, text, mode='w'):
    with open(path, mode, encoding=None if 'b' in mode else 'utf-8') as f:
        f.write(text)


def main():
    out = sys.argv[1]
    names = sys.argv[2:] or list(shapes.SHAPES)
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, 'logo.png'), shapes.PNG, 'wb')
    for name in names:
        shape = shapes.SHAPES[name]
        for template in (True, False):
            data = shapes.Data()
            mode = shapes.Mode(template, data)
            body = shape(mode, data)
            header = shapes.header_of(mode) if name == 'header' else None
            kind = 't' if template else 'e'
            write(os.path.join(out, f'{name}.{kind}.fodt'), fodt(body, header))
            if name not in shapes.NOT_IN_MARKDOWN:
                write(os.path.join(out, f'{name}.{kind}.md'), markdown(body))
        write(os.path.join(out, f'{name}.txt'), data.encoded(), 'wb')


if __name__ == '__main__':
    main()
