#!/usr/bin/env python3
"""The oracle on small documents: what a reader sees differs, the producer's bookkeeping does not.

Usage: oracle_test.py
"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402

NS = ' '.join(f'xmlns:{k}="{v}"' for k, v in oracle.NS.items())

STYLES = '''
<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard">
 <style:paragraph-properties fo:margin-bottom="0.1in" officeooo:rsid="001" officeooo:paragraph-rsid="001"/>
</style:style>
<style:style style:name="P2" style:family="paragraph" style:parent-style-name="Standard">
 <style:paragraph-properties fo:margin-bottom="0.1in" officeooo:rsid="002" officeooo:paragraph-rsid="002"/>
</style:style>
<style:style style:name="Pbreak" style:family="paragraph" style:parent-style-name="P1">
 <style:paragraph-properties fo:break-before="page"/>
</style:style>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="Tb" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="C1" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000"/></style:style>
<style:style style:name="C2" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000"/></style:style>
<style:style style:name="S2" style:family="section"><style:section-properties><style:columns fo:column-count="2"/></style:section-properties></style:style>
<style:style style:name="S2b" style:family="section"><style:section-properties><style:columns fo:column-count="2"/></style:section-properties></style:style>
<style:style style:name="S1" style:family="section"><style:section-properties><style:columns fo:column-count="1"/></style:section-properties></style:style>
<text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/></text:list-style>
<text:list-style style:name="L2"><text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/></text:list-style>
<text:list-style style:name="B1"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style>
'''


def doc(body, header=''):
    return (f'<office:document {NS} xmlns:officeooo="http://openoffice.org/2009/office">'
            f'<office:automatic-styles>{STYLES}<style:page-layout style:name="pm1"/>'
            '</office:automatic-styles><office:master-styles><style:master-page '
            f'style:name="Standard" style:page-layout-name="pm1">{header}</style:master-page>'
            f'</office:master-styles><office:body><office:text>{body}</office:text></office:body>'
            '</office:document>')


def p(text, style='P1'):
    return f'<text:p text:style-name="{style}">{text}</text:p>'


def cells(*spans, style='C1'):
    out = ''
    for span in spans:
        if span == 0:
            out += '<table:covered-table-cell/>'
        else:
            out += (f'<table:table-cell table:style-name="{style}" table:number-columns-spanned='
                    f'"{span}">{p("x")}</table:table-cell>')
    return f'<table:table-row>{out}</table:table-row>'


def table(*rows, name='Table1'):
    return f'<table:table table:name="{name}"><table:table-column/>{"".join(rows)}</table:table>'


def items(style, *texts, cont=False):
    attr = ' text:continue-numbering="true"' if cont else ''
    return (f'<text:list text:style-name="{style}"{attr}>'
            + ''.join(f'<text:list-item>{p(t)}</text:list-item>' for t in texts) + '</text:list>')


def seq(name='Item', formula=None, shown='1'):
    formula = formula or f'ooow:{name}+1'
    return (f'<text:sequence text:ref-name="r{shown}" text:name="{name}" text:formula="{formula}" '
            f'style:num-format="1">{shown}</text:sequence>')


# name, expected document, report, whether a reader sees them as the same
CASES = [
    ('style names and rsids', p('a') + p('b'), p('a', 'P2') + p('b', 'P2'), True),
    ('text', p('Анна'), p('Ã€Ã­Ã­Ã '), False),
    ('a paragraph more', p('a'), p('a') + p(''), False),
    ('bold run, another style name', p('a<text:span text:style-name="T1">b</text:span>'),
     p('a<text:span text:style-name="Tb">b</text:span>'), True),
    ('bold run lost', p('a<text:span text:style-name="T1">b</text:span>') + p('c'),
     p('ab') + p('c'), False),
    ('page break before', p('a') + p('b', 'Pbreak'), p('a') + p('b'), False),
    ('table and cell names', table(cells(1, 1), name='T1'),
     table(cells(1, 1, style='C2'), name='Table7'), True),
    ('a spanned cell', table(cells(1, 1, 1)), table(cells(2, 0, 1)), False),
    ('rows split into two tables', table(cells(1), cells(1)), table(cells(1)) + table(cells(1)),
     False),
    ('list style names', items('L1', 'a', 'b'), items('L2', 'a', 'b'), True),
    ('numbering continued', items('L1', 'a') + p('x') + items('L1', 'b', cont=True),
     items('L1', 'a') + p('x') + items('L1', 'b'), False),
    ('bullets lost', items('B1', 'a', 'b'), items('L1', 'a', 'b'), False),
    ('items out of the list', items('L1', 'a', 'b'), items('L1', 'a') + p('b'), False),
    ('section style names', f'<text:section text:style-name="S2">{p("a")}</text:section>',
     f'<text:section text:style-name="S2b" text:name="Other">{p("a")}</text:section>', True),
    ('a section per label', f'<text:section text:style-name="S2">{p("a")}{p("b")}</text:section>',
     f'<text:section text:style-name="S2">{p("a")}</text:section>'
     f'<text:section text:style-name="S2">{p("b")}</text:section>', False),
    ('columns', f'<text:section text:style-name="S2">{p("a")}</text:section>',
     f'<text:section text:style-name="S1">{p("a")}</text:section>', False),
    # A reader counts the fields, whatever number each was saved with.
    ('counted numbers', p('1. a') + p('2. b') + p('3. c'),
     p(seq() + '. a') + p(seq() + '. b') + p(seq() + '. c'), True),
    ('counted numbers, two counts', p('1. a') + p('1. b') + p('2. c'),
     p(seq() + '. a') + p(seq('Other') + '. b') + p(seq('Other') + '. c'), True),
    ('counted from a set value', p('5. a') + p('6. b'),
     p(seq(formula='ooow:5') + '. a') + p(seq() + '. b'), True),
    ('one number saved in each', p('1. a') + p('1. b'), p(seq() + '. a') + p(seq() + '. b'),
     False),
    ('footnote text', p('a<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1'
                        '</text:note-citation><text:note-body>' + p('src') + '</text:note-body>'
                        '</text:note>'),
     p('a<text:note text:id="ftn9" text:note-class="footnote"><text:note-citation>1'
       '</text:note-citation><text:note-body>' + p('other') + '</text:note-body></text:note>'),
     False),
]


class OracleTest(unittest.TestCase):
    def compare(self, a, b, header_a='', header_b=''):
        with tempfile.TemporaryDirectory() as tmp:
            pa, pb = os.path.join(tmp, 'a.fodt'), os.path.join(tmp, 'b.fodt')
            with open(pa, 'w', encoding='utf-8') as f:
                f.write(doc(a, header_a))
            with open(pb, 'w', encoding='utf-8') as f:
                f.write(doc(b, header_b))
            return oracle.compare(pa, pb)

    def test_cases(self):
        for name, a, b, same in CASES:
            with self.subTest(name):
                diff = self.compare(a, b)
                if same:
                    self.assertIsNone(diff, f'{name}: seen as different:\n{diff}')
                else:
                    self.assertIsNotNone(diff, f'{name}: seen as the same')
                    self.assertIsNone(self.compare(a, a), f'{name}: the document differs from itself')

    def test_header_text(self):
        head = '<style:header>' + p('ООО «Ладога»') + '</style:header>'
        self.assertIsNone(self.compare(p('a'), p('a'), head, head))
        diff = self.compare(p('a'), p('a'), head, '<style:header>' + p('') + '</style:header>')
        self.assertIsNotNone(diff)
        self.assertIn('-    p «ООО «Ладога»»', diff)

    def test_diff_names_what_differs(self):
        diff = self.compare(table(cells(1, 1, 1)), table(cells(2, 0, 1)))
        self.assertIn('+    cell {span=2x1}', diff)
        self.assertIn('+    covered', diff)


if __name__ == '__main__':
    unittest.main()
