#!/usr/bin/env python3
"""Compares two documents as LibreOffice reads them (its flat XML, .fodt) by structure and text.

Each document is written out as an outline, one line per thing a reader sees: paragraphs with
their formatting and text, table rows and cells with their properties and spans, list items
with their number or bullet, sections with their columns, frames, pictures, footnotes, page
breaks, and the headers and footers of the page styles in use. A number range field shows the
number a reader counts. Style names, rsids, list ids,
table and frame names are the producer's bookkeeping, not the document, so every style is
resolved to its properties and the names are dropped.

Usage: oracle.py EXPECTED.fodt ACTUAL.fodt   (exit 0 when they match, 1 with a diff when not)
"""

import difflib
import hashlib
import sys
import xml.etree.ElementTree as ET

NS = {
    'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
    'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
    'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
    'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
    'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
    'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
    'xlink': 'http://www.w3.org/1999/xlink',
    'svg': 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
    'loext': 'urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0',
}
PREFIX = {v: k for k, v in NS.items()}


def q(name):
    ns, local = name.split(':')
    return f'{{{NS[ns]}}}{local}'


def short(name):
    if name.startswith('{'):
        uri, local = name[1:].split('}')
        return f'{PREFIX.get(uri, "?")}:{local}'
    return name


# Attributes that name or count things for the producer, not for the reader.
NOISE = ('rsid', 'style:name', 'style:display-name', 'style:parent-style-name', 'style:family',
         'style:list-style-name', 'style:master-page-name', 'style:next-style-name',
         'style:class', 'style:default-outline-level', 'style:auto-update')


def noise(attr):
    return any(n in attr for n in NOISE)


class Styles:
    """Every style of the document, resolved through its parents to its properties."""

    def __init__(self, root):
        self.raw = {}
        self.lists = {}
        self.pages = {}
        self.layouts = {}
        for part in ('office:styles', 'office:automatic-styles'):
            for container in root.iter(q(part)):
                for st in container:
                    name = st.get(q('style:name'))
                    if st.tag == q('style:style'):
                        self.raw[(st.get(q('style:family')), name)] = st
                    elif st.tag == q('text:list-style'):
                        self.lists[name] = st
                    elif st.tag == q('style:page-layout'):
                        self.layouts[name] = st
        for mp in root.iter(q('style:master-page')):
            self.pages[mp.get(q('style:name'))] = mp
        self.cache = {}

    def props(self, family, name, depth=0):
        key = (family, name)
        if key in self.cache:
            return self.cache[key]
        st = self.raw.get(key)
        out = {}
        if st is not None and depth < 20:
            parent = st.get(q('style:parent-style-name'))
            if parent:
                out.update(self.props(family, parent, depth + 1))
            out.update(element_props(st))
            if st.get(q('style:master-page-name')):
                out['page-style'] = st.get(q('style:master-page-name'))
            if st.get(q('style:list-style-name')):
                out['list-style'] = st.get(q('style:list-style-name'))
        self.cache[key] = out
        return out

    def list_label(self, name, level):
        """What a list of the style shows before an item: its bullet or its number format."""
        ls = self.lists.get(name)
        if ls is None:
            return 'none'
        for lvl in ls:
            if lvl.get(q('text:level')) == str(level):
                if lvl.tag == q('text:list-level-style-bullet'):
                    return 'bullet ' + (lvl.get(q('text:bullet-char')) or '')
                if lvl.tag == q('text:list-level-style-number'):
                    fmt = lvl.get(q('style:num-format')) or ''
                    if not fmt:
                        return 'none'
                    return ('number ' + (lvl.get(q('style:num-prefix')) or '') + fmt
                            + (lvl.get(q('style:num-suffix')) or ''))
                return 'none'
        return 'none'


def element_props(st):
    """The properties of a style element's *-properties children, as attr=value."""
    out = {}
    for child in st:
        tag = short(child.tag)
        if not tag.endswith('-properties'):
            continue
        for k, v in child.attrib.items():
            k = short(k)
            if not noise(k):
                out[k] = v
        for sub in child.iter():
            if sub.tag == q('style:columns'):
                out['columns'] = sub.get(q('fo:column-count')) or '1'
            elif sub.tag == q('style:background-image') and len(sub.attrib):
                out['background-image'] = 'yes'
    return out


def fmt(props):
    return '{' + ', '.join(f'{k}={v}' for k, v in sorted(props.items())) + '}' if props else ''


class Outline:
    def __init__(self, root):
        self.styles = Styles(root)
        self.lines = []
        self.pages_used = []
        self.list_counts = {}
        self.sequences = {}

    def out(self, depth, kind, props=None, text=None, label=''):
        """One line: KIND «text» {properties}; the properties shown are made shorter later."""
        self.lines.append((depth, label, kind, props or {}, text))

    def page(self, name):
        if name not in self.pages_used:
            self.pages_used.append(name)
        return f'page-style {self.pages_used.index(name) + 1}'

    def pprops(self, family, name):
        props = dict(self.styles.props(family, name)) if name else {}
        if 'page-style' in props:
            props['page-style'] = self.page(props['page-style'])
        props.pop('list-style', None)
        return props

    # ---- blocks ----

    def blocks(self, parent, depth):
        for el in parent:
            self.block(el, depth)

    def block(self, el, depth, label=None):
        tag = el.tag
        if tag in (q('text:p'), q('text:h')):
            self.paragraph(el, depth, label)
        elif tag == q('text:list'):
            self.list(el, depth)
        elif tag == q('table:table'):
            self.table(el, depth)
        elif tag == q('text:section'):
            name = el.get(q('text:style-name'))
            self.out(depth, 'section', self.pprops('section', name))
            self.blocks(el, depth + 1)
        elif tag in (q('text:soft-page-break'), q('text:sequence-decls'),
                     q('text:variable-decls'), q('text:user-field-decls'),
                     q('office:forms'), q('text:tracked-changes'), q('text:bookmark'),
                     q('text:bookmark-start'), q('text:bookmark-end')):
            return
        elif tag == q('draw:frame'):
            self.frame(el, depth)
        elif tag == q('text:table-of-content'):
            self.out(depth, 'table-of-contents')
        else:
            self.out(depth, short(tag))
            self.blocks(el, depth + 1)

    def paragraph(self, el, depth, label):
        name = el.get(q('text:style-name'))
        props = self.pprops('paragraph', name)
        kind = 'heading' if el.tag == q('text:h') else 'p'
        if kind == 'heading':
            props['outline-level'] = el.get(q('text:outline-level')) or ''
        runs, after = [], []
        self.inline(el, {}, runs, after)
        text = ''
        last = None
        for rp, chunk in runs:
            if not chunk:
                continue
            if rp != last:
                text += fmt(rp) if rp else ('{}' if last else '')
                last = rp
            text += chunk
        self.out(depth, kind, props, text, label or '')
        for thing in after:
            thing(depth + 1)

    def inline(self, el, rprops, runs, after):
        if el.text:
            runs.append((rprops, el.text))
        for child in el:
            tag = child.tag
            if tag == q('text:span') or tag == q('text:a'):
                sp = dict(rprops)
                sp.update(self.pprops('text', child.get(q('text:style-name'))))
                self.inline(child, sp, runs, after)
            elif tag == q('text:s'):
                runs.append((rprops, ' ' * int(child.get(q('text:c')) or 1)))
            elif tag == q('text:tab'):
                runs.append((rprops, '\\t'))
            elif tag == q('text:line-break'):
                runs.append((rprops, '\\n'))
            elif tag == q('text:sequence'):
                runs.append((rprops, self.sequence(child)))
            elif tag == q('text:note'):
                cit = child.find(q('text:note-citation'))
                mark = cit.text if cit is not None else '?'
                runs.append((rprops, f'[{child.get(q("text:note-class"))} {mark}]'))
                body = child.find(q('text:note-body'))
                after.append(lambda d, body=body, mark=mark: (
                    self.out(d, 'note', text=mark), self.blocks(body, d + 1)))
            elif tag == q('draw:frame'):
                runs.append((rprops, '[frame]'))
                after.append(lambda d, fr=child: self.frame(fr, d))
            elif tag in (q('text:bookmark'), q('text:bookmark-start'), q('text:bookmark-end'),
                         q('text:soft-page-break'), q('text:reference-mark'),
                         q('text:reference-mark-start'), q('text:reference-mark-end'),
                         q('office:annotation'), q('office:annotation-end'),
                         q('text:alphabetical-index-mark'), q('text:toc-mark')):
                pass
            else:
                # A field (page number, date) or another inline: its shown text.
                self.inline(child, rprops, runs, after)
            if child.tail:
                runs.append((rprops, child.tail))

    def sequence(self, el):
        """A number range field (Word's SEQ) shows the number the reader counts, not the text
        saved with it, which a conversion leaves as it was read."""
        name = el.get(q('text:name'))
        formula = (el.get(q('text:formula')) or '').split(':', 1)[-1].replace(' ', '')
        if not name or (el.get(q('style:num-format')) or '1') != '1':
            return el.text or ''
        if formula == f'{name}+1':
            n = self.sequences.get(name, 0) + 1
        elif formula.isdigit():
            n = int(formula)
        else:
            return el.text or ''
        self.sequences[name] = n
        return str(n)

    def frame(self, el, depth):
        props = self.pprops('graphic', el.get(q('draw:style-name')))
        for a in ('text:anchor-type', 'svg:width', 'svg:height', 'svg:x', 'svg:y'):
            if el.get(q(a)):
                props[a] = el.get(q(a))
        self.out(depth, 'frame', props)
        for child in el:
            if child.tag == q('draw:text-box'):
                self.blocks(child, depth + 1)
            elif child.tag == q('draw:image'):
                data = child.find(q('office:binary-data'))
                digest = hashlib.sha1((data.text or '').strip().encode()).hexdigest()[:12] \
                    if data is not None else child.get(q('xlink:href'))
                self.out(depth + 1, 'image', text=digest)

    def list(self, el, depth, level=1, style=None):
        style = el.get(q('text:style-name')) or style
        label = self.styles.list_label(style, level)
        key = (style, level)
        if el.get(q('text:continue-numbering')) != 'true' and not el.get(q('text:continue-list')):
            if level == 1:
                self.list_counts = {k: v for k, v in self.list_counts.items() if k[0] != style}
        self.out(depth, 'list', text=label)
        for item in el:
            if item.tag not in (q('text:list-item'), q('text:list-header')):
                continue
            start = item.get(q('text:start-value'))
            if item.tag == q('text:list-item'):
                n = int(start) if start else self.list_counts.get(key, 0) + 1
                self.list_counts[key] = n
                mark = f'item {n}' if label.startswith('number') else 'item'
            else:
                mark = 'header'
            first = True
            for child in item:
                if child.tag == q('text:list'):
                    self.list(child, depth + 1, level + 1, style)
                else:
                    self.block(child, depth + 1, mark if first else None)
                    first = False

    def table(self, el, depth):
        self.out(depth, 'table', self.pprops('table', el.get(q('table:style-name'))))
        widths = []
        for col in el.iter(q('table:table-column')):
            w = self.styles.props('table-column', col.get(q('table:style-name'))).get(
                'style:column-width', '?')
            widths += [w] * int(col.get(q('table:number-columns-repeated')) or 1)
        self.out(depth + 1, 'columns', text=' '.join(widths))
        self.rows(el, depth + 1, False)

    def rows(self, parent, depth, header):
        for child in parent:
            if child.tag == q('table:table-header-rows'):
                self.rows(child, depth, True)
            elif child.tag in (q('table:table-rows'), q('table:table-row-group')):
                self.rows(child, depth, header)
            elif child.tag == q('table:table-row'):
                props = self.pprops('table-row', child.get(q('table:style-name')))
                if header:
                    props['repeated-heading'] = 'yes'
                self.out(depth, 'row', props)
                for c in child:
                    if c.tag == q('table:covered-table-cell'):
                        self.out(depth + 1, 'covered')
                    elif c.tag == q('table:table-cell'):
                        props = self.pprops('table-cell', c.get(q('table:style-name')))
                        span = (c.get(q('table:number-columns-spanned')) or '1',
                                c.get(q('table:number-rows-spanned')) or '1')
                        if span != ('1', '1'):
                            props['span'] = 'x'.join(span)
                        self.out(depth + 1, 'cell', props)
                        self.blocks(c, depth + 2)

    def master_pages(self):
        for i, name in enumerate(self.pages_used):
            mp = self.styles.pages.get(name)
            if mp is None:
                continue
            layout = self.styles.layouts.get(mp.get(q('style:page-layout-name')))
            props = element_props(layout) if layout is not None else {}
            self.out(0, 'page-style', props, str(i + 1))
            for part in mp:
                kind = short(part.tag).split(':')[1]
                if kind in ('header', 'footer', 'header-first', 'footer-first', 'header-left',
                            'footer-left') and part.get(q('style:display')) != 'false':
                    self.out(1, kind)
                    self.blocks(part, 2)


def outline(path):
    root = ET.parse(path).getroot()
    o = Outline(root)
    o.page('Standard')
    body = root.find(q('office:body')).find(q('office:text'))
    o.blocks(body, 0)
    o.master_pages()
    return o.lines


def render(docs):
    """The outlines as text. A property with one value on every line of its kind in all the
    documents tells nothing apart, so it is left out: the lines stay short and no difference
    is hidden."""
    seen = {}
    for lines in docs:
        for _, _, kind, props, _ in lines:
            for k, v in props.items():
                seen.setdefault((kind, k), set()).add(v)
    counts = {}
    for lines in docs:
        for _, _, kind, props, _ in lines:
            counts[kind] = counts.get(kind, 0) + 1
            for k in props:
                counts[(kind, k)] = counts.get((kind, k), 0) + 1
    common = {key for key, values in seen.items()
              if len(values) == 1 and counts[key] == counts[key[0]]}
    out = []
    for lines in docs:
        text = []
        for depth, label, kind, props, body in lines:
            shown = {k: v for k, v in props.items() if (kind, k) not in common}
            line = '  ' * depth + (label + ' ' if label else '') + kind
            if body is not None:
                line += f' «{body}»'
            if shown:
                line += ' ' + fmt(shown)
            text.append(line)
        out.append(text)
    return out


def compare(expected, actual, context=3, limit=60):
    """None when the documents match, else a diff of their outlines (expected to actual)."""
    a, b = render([outline(expected), outline(actual)])
    if a == b:
        return None
    diff = list(difflib.unified_diff(a, b, 'expected', 'report', n=context, lineterm=''))
    if len(diff) > limit:
        diff = diff[:limit] + [f'... ({len(diff) - limit} more diff lines)']
    return '\n'.join(diff)


def main():
    if len(sys.argv) == 2:
        print('\n'.join(render([outline(sys.argv[1])])[0]))
        return 0
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    diff = compare(sys.argv[1], sys.argv[2])
    if diff is None:
        return 0
    print(diff)
    return 1


if __name__ == '__main__':
    sys.exit(main())
