"""The corpus: everyday documents of many shapes, each written twice from one description.

A shape is a function of (t, data). It fills `data` with the data file's lines and returns the
document's body. With t.template it writes the template as a user types it in a word processor:
the parameters as #NAME#, the field directives at the start of the first unit and at the start of
what follows the last one, the units once. Without it, the same document as the user expects the
report: the units repeated for every record, the values filled in, no directive. Both go through
the same producer, so LibreOffice's reading of the expected document is the oracle's reference.

Documents are written as LibreOffice's flat XML (for LibreOffice, its DOCX route and AbiWord) and,
for the shapes pandoc can express, as pandoc's markdown.
"""

import base64
import struct
import zlib
from xml.sax.saxutils import escape

EOL = '|EOL:'

def _png():
    """A 4x4 PNG, red above and blue below, for the logo."""
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body
                + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    rows = b''.join(b'\0' + (b'\xff\0\0' if y < 2 else b'\0\0\xff') * 4 for y in range(4))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


PNG = _png()


class Data:
    """The data file of one shape, in the order the lines are written."""

    def __init__(self):
        self.lines = []
        self.params = {}
        self.oem = False  # saved in code page 866 after a "|DOS:" line, as DOS programs write it

    def param(self, name, value):
        self.lines.append(f'|0:{name}:{value}')
        self.params[name] = value

    def record(self, field, rec):
        self.lines.append(''.join(f'|{field}:{k}:{v}' for k, v in rec.items()))

    def records(self, field, recs):
        for rec in recs:
            self.record(field, rec)

    def encoded(self):
        if self.oem:
            return b'|DOS:\n' + ''.join(line + '\n' for line in self.lines).encode('cp866')
        return ''.join(line + '\n' for line in self.lines).encode('cp1251')


class Mode:
    def __init__(self, template, data):
        self.template = template
        self.data = data

    def v(self, name):
        """A head or tail parameter."""
        return f'#{name}#' if self.template else self.data.params[name]

    def d(self, field):
        return f'#D{field}#' if self.template else ''

    def each(self, recs):
        """The units: once with the names in the template, once per record in the document."""
        if self.template:
            return [{k: f'#{k}#' for k in recs[0]}]
        return recs


# ---- flat XML pieces ----

def x(text):
    return escape(text)


def p(style, text, cont=None):
    """A paragraph; a multi-line value continues in paragraphs of style `cont` (or `style`)."""
    parts = text.split(EOL)
    out = f'<text:p text:style-name="{style}">{parts[0]}</text:p>'
    for part in parts[1:]:
        out += f'<text:p text:style-name="{cont or style}">{part}</text:p>'
    return out


def h(text, level=1):
    return (f'<text:h text:style-name="Heading_20_{level}" text:outline-level="{level}">'
            f'{text}</text:h>')


def cell(content, style='Cell', attrs=''):
    if not content.startswith('<'):
        content = p('Table_20_Contents', content)
    return (f'<table:table-cell table:style-name="{style}" office:value-type="string"{attrs}>'
            f'{content}</table:table-cell>')


def covered():
    return '<table:covered-table-cell/>'


def row(cells, header=False):
    cells = ''.join(c if c.startswith('<table:') else
                    cell(p('Table_20_Heading' if header else 'Table_20_Contents', c))
                    for c in cells)
    return f'<table:table-row>{cells}</table:table-row>'


TABLES = [0]


def table(name, widths, header_rows, rows, repeat_heading=True):
    cols = ''.join(f'<table:table-column table:style-name="{name}.C{i}"/>'
                   for i in range(len(widths)))
    head = ''.join(header_rows)
    if head and repeat_heading:
        head = f'<table:table-header-rows>{head}</table:table-header-rows>'
    TABLES[0] += 1
    return (f'<table:table table:name="Table{TABLES[0]}" table:style-name="{name}">{cols}{head}'
            f'{"".join(rows)}</table:table>')


def table_styles(name, widths):
    total = sum(widths)
    out = (f'<style:style style:name="{name}" style:family="table"><style:table-properties '
           f'style:width="{total}cm" table:align="left"/></style:style>')
    for i, w in enumerate(widths):
        out += (f'<style:style style:name="{name}.C{i}" style:family="table-column">'
                f'<style:table-column-properties style:column-width="{w}cm"/></style:style>')
    return out


def lst(style, items):
    return (f'<text:list text:style-name="{style}">'
            + ''.join(f'<text:list-item>{p("List_20_Item", it)}</text:list-item>' for it in items)
            + '</text:list>')


def note(n, text):
    return (f'<text:note text:id="ftn{n}" text:note-class="footnote"><text:note-citation>{n}'
            f'</text:note-citation><text:note-body>{p("Footnote", text)}</text:note-body>'
            '</text:note>')


def frame(content, width='7cm', height='2cm'):
    return (f'<draw:frame draw:style-name="Frame" draw:name="Box" text:anchor-type="paragraph" '
            f'svg:x="9cm" svg:y="0cm" svg:width="{width}" svg:height="{height}" draw:z-index="0">'
            f'<draw:text-box>{content}</draw:text-box></draw:frame>')


def image(width='1.5cm', height='1.5cm'):
    data = base64.b64encode(PNG).decode('ascii')
    return (f'<draw:frame draw:style-name="Picture" draw:name="Logo" text:anchor-type="as-char" '
            f'svg:width="{width}" svg:height="{height}" draw:z-index="1"><draw:image>'
            f'<office:binary-data>{data}</office:binary-data></draw:image></draw:frame>')


# ---- the shapes ----

ITEMS = [
    dict(NO='1', NAME='Бумага А4', QTY='10', SUM='3200.00'),
    dict(NO='2', NAME='Ручка шариковая', QTY='50', SUM='925.00'),
    dict(NO='3', NAME='Папка «Дело»', QTY='7', SUM='1015.00'),
]
PEOPLE = [
    dict(NAME='Анна Петрова', CITY='Москва'),
    dict(NAME='Борис Иванов', CITY='Казань'),
    dict(NAME='Вера Смирнова', CITY='Тверь'),
]
WIDTHS = [1.5, 8.0, 3.0, 4.0]


def item_table(t, name='T1', header=True):
    rows = [row([cell(p('Table_20_Contents', t.d(1) + r['NO'])), r['NAME'], r['QTY'], r['SUM']])
            for r in t.each(ITEMS)]
    head = [row(['№', 'Товар', 'Кол-во', 'Сумма'], header=True)] if header else []
    total = row([cell(p('Table_20_Contents', t.d(1) + 'Итого'), attrs=' table:number-columns-spanned="3"'),
                 covered(), covered(), t.v('TOTAL')])
    return table(name, WIDTHS, head, rows + [total])


def items_data(data, items=ITEMS):
    data.param('TITLE', 'Заказ № 17')
    data.records(1, items)
    data.param('TOTAL', '5140.00')


def shape_table(t, data):
    """A table with a header row, one row per record and a totals row."""
    items_data(data)
    return (h('Заказ: ' + t.v('TITLE')) + item_table(t)
            + p('Standard', 'Оплатить в течение 14 дней.'))


def shape_long_table(t, data):
    """200 records over several pages, the header row repeated on each."""
    items = [dict(NO=str(i + 1), NAME=f'Позиция {i + 1}', QTY=str(i % 7 + 1), SUM=f'{i * 10}.00')
             for i in range(200)]
    items_data(data, items)
    rows = [row([cell(p('Table_20_Contents', t.d(1) + r['NO'])), r['NAME'], r['QTY'], r['SUM']])
            for r in t.each(items)]
    total = row([cell(p('Table_20_Contents', t.d(1) + 'Итого'), attrs=' table:number-columns-spanned="3"'),
                 covered(), covered(), t.v('TOTAL')])
    return (h('Заказ: ' + t.v('TITLE'))
            + table('T1', WIDTHS, [row(['№', 'Товар', 'Кол-во', 'Сумма'], header=True)],
                    rows + [total]))


GROUPS = [
    ('Январь', [dict(DAY='03.01', AMOUNT='120.00'), dict(DAY='17.01', AMOUNT='80.00')], '200.00'),
    ('Февраль', [dict(DAY='05.02', AMOUNT='50.00')], '50.00'),
    ('Март', [dict(DAY='01.03', AMOUNT='10.00'), dict(DAY='02.03', AMOUNT='20.00'),
              dict(DAY='30.03', AMOUNT='30.00')], '60.00'),
]


def shape_bands(t, data):
    """A grouped report: group heading and header row, item rows, the group's total row."""
    data.param('TITLE', 'Платежи за квартал')
    for group, items, total in GROUPS:
        data.record(1, dict(GROUP=group))
        data.records(2, items)
        data.record(3, dict(GROUP=group, GSUM=total))
    data.param('TOTAL', '310.00')
    out = h(t.v('TITLE'))
    groups = [(dict(GROUP='#GROUP#'), [dict(DAY='#DAY#', AMOUNT='#AMOUNT#')],
               dict(GROUP='#GROUP#', GSUM='#GSUM#'))] if t.template else [
        (dict(GROUP=g), items, dict(GROUP=g, GSUM=s)) for g, items, s in GROUPS]
    for g, items, total in groups:
        rows = [row([t.d(1) + t.d(2) + it['DAY'], it['AMOUNT']]) for it in items]
        rows.append(row([t.d(2) + t.d(3) + f'Итого по группе «{total["GROUP"]}»', total['GSUM']]))
        out += (p('Group', t.d(1) + 'Группа: ' + g['GROUP'])
                + table('B1', [8.0, 8.5], [row(['День', 'Сумма'], header=True)], rows,
                        repeat_heading=False))
    return out + p('Standard', t.d(3) + 'Всего: ' + t.v('TOTAL'))


def shape_bands_two(t, data):
    """A grouped report of two bands: group heading and header row, then item rows; no totals."""
    data.param('TITLE', 'Платежи за квартал')
    for group, items, total in GROUPS:
        data.record(1, dict(GROUP=group))
        data.records(2, items)
    data.param('TOTAL', '310.00')
    out = h(t.v('TITLE'))
    groups = [('#GROUP#', [dict(DAY='#DAY#', AMOUNT='#AMOUNT#')])] if t.template else [
        (g, items) for g, items, s in GROUPS]
    for g, items in groups:
        rows = [row([t.d(1) + t.d(2) + it['DAY'], it['AMOUNT']]) for it in items]
        out += (p('Group', t.d(1) + 'Группа: ' + g)
                + table('B1', [8.0, 8.5], [row(['День', 'Сумма'], header=True)], rows,
                        repeat_heading=False))
    return out + p('Standard', t.d(2) + 'Всего: ' + t.v('TOTAL'))


def list_shape(style, people=PEOPLE, oem=False):
    def shape(t, data):
        data.oem = oem
        data.param('TITLE', 'Участники семинара')
        data.records(1, people)
        data.param('COUNT', str(len(people)))
        items = [t.d(1) + r['NAME'] + ', ' + r['CITY'] for r in t.each(people)]
        return (h(t.v('TITLE')) + lst(style, items)
                + p('Standard', t.d(1) + 'Всего участников: ' + t.v('COUNT')))
    shape.__doc__ = (f'A list ({style}), one item per record ({len(people)})'
                     + (', the data in code page 866.' if oem else '.'))
    return shape


# Numbers of two digits, with a page's worth of items.
MANY_PEOPLE = [dict(NAME=f'Участник {i + 1}', CITY=city)
               for i, city in enumerate(['Москва', 'Казань', 'Тверь', 'Псков', 'Омск', 'Сочи'] * 2)]


SPEAKERS = [dict(NAME='Дмитрий Орлов'), dict(NAME='Елена Козлова')]


def shape_two_lists(t, data):
    """Two lists with a heading between them, filled by a parameter line between the groups."""
    data.param('TITLE', 'Программа')
    data.records(1, SPEAKERS)
    data.param('N2', '3')
    data.records(2, [dict(NAME=r['NAME']) for r in PEOPLE])
    data.param('END', 'Регистрация с 9:00.')
    return (h(t.v('TITLE')) + p('Standard', 'Докладчики:')
            + lst('Numbering_20_123', [t.d(1) + r['NAME'] for r in t.each(SPEAKERS)])
            + p('Standard', t.d(1) + 'Участники (' + t.v('N2') + '):')
            + lst('List_20_1', [t.d(2) + r['NAME'] for r in t.each([dict(NAME=q['NAME']) for q in PEOPLE])])
            + p('Standard', t.d(2) + t.v('END')))


LABELS = PEOPLE + [dict(NAME='Галина Белова', CITY='Псков'), dict(NAME='Денис Новиков', CITY='Омск')]


def shape_labels(t, data):
    """Address labels in a section of two columns."""
    data.param('TITLE', 'Наклейки')
    data.records(1, LABELS)
    data.param('NOTE', 'Конец листа.')
    labels = ''.join(p('Label', t.d(1) + r['NAME']) + p('Label_20_Last', r['CITY'])
                     for r in t.each(LABELS))
    return (h(t.v('TITLE'))
            + f'<text:section text:style-name="Cols2" text:name="Labels">{labels}</text:section>'
            + p('Standard', t.d(1) + t.v('NOTE')))


STREETS = ['ул. Ленина, 1', 'пр. Мира, 12', 'ул. Садовая, 5', 'наб. Реки, 30', 'ул. Лесная, 7',
           'пер. Тихий, 2', 'ул. Новая, 44', 'ш. Южное, 9']


def shape_labels_3(t, data):
    """Labels of three lines in a section of three columns, more labels than columns."""
    people = [dict(NAME=r['NAME'], STREET=s, CITY=r['CITY'])
              for r, s in zip(LABELS + PEOPLE, STREETS)]
    data.param('TITLE', 'Наклейки')
    data.records(1, people)
    data.param('NOTE', 'Конец листа.')
    labels = ''.join(p('Label', t.d(1) + r['NAME']) + p('Address', r['STREET'])
                     + p('Label_20_Last', r['CITY']) for r in t.each(people))
    return (h(t.v('TITLE'))
            + f'<text:section text:style-name="Cols3" text:name="Labels">{labels}</text:section>'
            + p('Standard', t.d(1) + t.v('NOTE')))


def shape_frame(t, data):
    """A frame in the head with a parameter, the records as paragraphs."""
    data.param('COMPANY', 'ООО «Ладога»')
    data.records(1, PEOPLE)
    data.param('NOTE', 'Список составлен вручную.')
    return (p('Standard', frame(p('Frame_20_contents', t.v('COMPANY'))) + 'Сотрудники')
            + ''.join(p('Standard', t.d(1) + r['NAME'] + ' — ' + r['CITY']) for r in t.each(PEOPLE))
            + p('Standard', t.d(1) + t.v('NOTE')))


SOURCES = [dict(FACT='Волга длиннее Дона.', SRC='Атлас, с. 12'),
           dict(FACT='Байкал глубже Ладоги.', SRC='Справочник, с. 40'),
           dict(FACT='Эльбрус выше Казбека.', SRC='Энциклопедия, т. 3')]


def shape_footnotes(t, data):
    """Paragraphs with a footnote each, the footnote filled from the record."""
    data.param('TITLE', 'Факты')
    data.records(1, SOURCES)
    data.param('NOTE', 'Проверено.')
    return (h(t.v('TITLE'))
            + ''.join(p('Standard', t.d(1) + r['FACT'] + note(i + 1, r['SRC']))
                      for i, r in enumerate(t.each(SOURCES)))
            + p('Standard', t.d(1) + t.v('NOTE')))


def shape_header(t, data):
    """Page header and footer with a head parameter, a table of records."""
    items_data(data)
    data.lines.insert(0, '|0:COMPANY:ООО «Ладога»')
    data.params['COMPANY'] = 'ООО «Ладога»'
    return h('Заказ: ' + t.v('TITLE')) + item_table(t)


def header_of(t):
    return (p('Header', t.v('COMPANY')),
            p('Footer', 'Стр. <text:page-number text:select-page="current">1</text:page-number>'))


LETTERS = [
    dict(ADDRESS='ООО «Ладога-Сервис»|EOL:Невский пр., д. 54|EOL:191025 Санкт-Петербург',
         NAME='Ирина Сергеевна'),
    dict(ADDRESS='АО «Волга»|EOL:ул. Мира, д. 3|EOL:443001 Самара', NAME='Пётр Ильич'),
    dict(ADDRESS='ИП Соколов|EOL:пр. Ленина, д. 8|EOL:620014 Екатеринбург', NAME='Олег Петрович'),
]


def shape_letters(t, data):
    """One letter per page (page break before), a multi-line address in the first paragraph."""
    data.records(1, LETTERS)
    data.param('COUNT', '3')
    out = ''
    for r in t.each(LETTERS):
        out += (p('Address_20_First', t.d(1) + r['ADDRESS'], cont='Address')
                + p('Standard', 'Уважаемый(ая) ' + r['NAME'] + '!')
                + p('Standard', 'Сообщаем, что ваш заказ отправлен.'))
    return out + p('Standard', t.d(1) + 'Писем: ' + t.v('COUNT'))


def shape_letters_cover(t, data):
    """Letters per page after a cover page of the head, a multi-line address first."""
    data.param('BATCH', 'Рассылка № 4 от 05.03.2024')
    body = shape_letters(t, data)
    return p('Standard', t.v('BATCH')) + body


LETTERS_LONG = [
    dict(ADDRESS=f'Получатель {i + 1}|EOL:ул. Садовая, д. {i + 2}|EOL:кв. {i * 7 + 1}'
                 f'|EOL:{190000 + i} Санкт-Петербург', NAME=f'Клиент {i + 1}')
    for i in range(5)
]


def shape_letters_direct(t, data):
    """Letters per page after a cover, the page break set on the paragraph itself (not in its
    style), an address of four lines in a paragraph of the same style as the lines after it."""
    data.param('BATCH', 'Рассылка № 5')
    data.records(1, LETTERS_LONG)
    data.param('COUNT', '5')
    out = p('Standard', t.v('BATCH'))
    for r in t.each(LETTERS_LONG):
        out += (p('Address_20_Break', t.d(1) + r['ADDRESS'], cont='Address')
                + p('Standard', 'Уважаемый(ая) ' + r['NAME'] + '!'))
    return out + p('Standard', t.d(1) + 'Писем: ' + t.v('COUNT'))


def shape_letters_eop(t, data):
    """Letters per page after a cover, each page begun by the page break directive the user
    types before the address; the expected document breaks the page before the address."""
    data.param('BATCH', 'Рассылка № 6')
    data.records(1, LETTERS)
    data.param('COUNT', '3')
    out = p('Standard', t.v('BATCH'))
    for r in t.each(LETTERS):
        out += (p('Address' if t.template else 'Address_20_Break',
                  t.d(1) + ('#EOP#' if t.template else '') + r['ADDRESS'], cont='Address')
                + p('Standard', 'Уважаемый(ая) ' + r['NAME'] + '!'))
    return out + p('Standard', t.d(1) + 'Писем: ' + t.v('COUNT'))


PRICES = [dict(NAME='Бумага', BULK='300.00', RETAIL='320.00'),
          dict(NAME='Ручка', BULK='15.00', RETAIL='18.50')]


def shape_merged(t, data):
    """A header of two rows with vertically and horizontally merged cells."""
    data.param('TITLE', 'Прайс-лист')
    data.records(1, PRICES)
    data.param('UNTIL', '31.03.2024')
    hd = 'Table_20_Heading'
    head = [row([cell(p(hd, 'Товар'), attrs=' table:number-rows-spanned="2"'),
                 cell(p(hd, 'Цена'), attrs=' table:number-columns-spanned="2"'), covered()]),
            row([covered(), cell(p(hd, 'опт')), cell(p(hd, 'розница'))])]
    rows = [row([t.d(1) + r['NAME'], r['BULK'], r['RETAIL']]) for r in t.each(PRICES)]
    return (h(t.v('TITLE')) + table('M1', [8.0, 4.0, 4.0], head, rows, repeat_heading=False)
            + p('Standard', t.d(1) + 'Цены действуют до ' + t.v('UNTIL')))


def shape_picture(t, data):
    """A logo picture in the head, the records as paragraphs."""
    data.param('TITLE', 'Сотрудники')
    data.records(1, PEOPLE)
    data.param('NOTE', 'Конец списка.')
    return (p('Standard', image() + ' ' + t.v('TITLE'))
            + ''.join(p('Standard', t.d(1) + r['NAME'] + ', ' + r['CITY']) for r in t.each(PEOPLE))
            + p('Standard', t.d(1) + t.v('NOTE')))


GOODS = [dict(ТОВАР='Стол', ЦЕНА='5000'), dict(ТОВАР='Стул', ЦЕНА='1500')]


def shape_cyrillic(t, data):
    """Cyrillic text and Cyrillic parameter names."""
    data.param('ФИО', 'Иванов Иван Иванович')
    data.records(1, GOODS)
    data.param('ИТОГО', '6500')
    rows = [row([t.d(1) + r['ТОВАР'], r['ЦЕНА']]) for r in t.each(GOODS)]
    return (p('Standard', 'Уважаемый ' + t.v('ФИО') + '!')
            + table('K1', [8.0, 8.5], [row(['Товар', 'Цена'], header=True)],
                    rows + [row([t.d(1) + 'Итого', t.v('ИТОГО')])])
            + p('Standard', 'С уважением, магазин «Уют».'))


ORDERS = [dict(NO='1', WHAT='Бумага А4', SUM='3200.00'), dict(NO='2', WHAT='Ручки', SUM='925.00')]
PAYMENTS = [dict(NO='1', WHAT='Платёж 14.03', SUM='2000.00'),
            dict(NO='2', WHAT='Платёж 21.03', SUM='1500.00'),
            dict(NO='3', WHAT='Платёж 28.03', SUM='625.00')]
RETURNS = [dict(NO='1', WHAT='Возврат ручек', SUM='185.00')]


def shape_three_tables(t, data):
    """Three tables with text between them, each table's total given after its records."""
    out = h('Сверка')
    for field, (title, recs, total) in enumerate(
            [('Заказы', ORDERS, '4125.00'), ('Оплаты', PAYMENTS, '4125.00'),
             ('Возвраты', RETURNS, '185.00')], 1):
        data.records(field, recs)
        data.param(f'TOTAL{field}', total)
        rows = [row([t.d(field) + r['NO'], r['WHAT'], r['SUM']]) for r in t.each(recs)]
        rows.append(row([cell(p('Table_20_Contents', t.d(field) + 'Итого'),
                              attrs=' table:number-columns-spanned="2"'), covered(),
                         t.v(f'TOTAL{field}')]))
        out += p('Group', title) + table('K2', [1.5, 10.0, 5.0], [row(['№', 'Что', 'Сумма'],
                                                                        header=True)], rows)
    return out + p('Standard', 'Расхождений нет.')


CARDS = [dict(NAME='Анна Петрова', ROOM='301'), dict(NAME='Борис Иванов', ROOM='304'),
         dict(NAME='Вера Смирнова', ROOM='310')]


def shape_cards(t, data):
    """One card per page: the section's first paragraph has page break before."""
    data.records(1, CARDS)
    data.param('NOTE', 'Пропуска действительны до 31.03.')
    return (''.join(p('Card_20_Title', t.d(1) + r['NAME']) + p('Standard', 'Комната ' + r['ROOM'])
                    for r in t.each(CARDS))
            + p('Standard', t.d(1) + t.v('NOTE')))


def shape_broken_names(t, data):
    """Names whose middle is in another language, as spell checking leaves them."""
    data.param('CUSTOMER', 'ООО «Ладога»')
    data.records(1, PEOPLE)
    data.param('SIGNATURE', 'Отдел кадров')

    def name(n, cut):
        if not t.template:
            return data.params.get(n, '')
        return (f'#{n[:cut]}<text:span text:style-name="English">{n[cut:cut + 3]}</text:span>'
                f'{n[cut + 3:]}#')
    return (p('Standard', 'Заказчик: ' + name('CUSTOMER', 2))
            + ''.join(p('Standard', t.d(1) + r['NAME'] + ', ' + r['CITY']) for r in t.each(PEOPLE))
            + p('Standard', t.d(1) + name('SIGNATURE', 3)))


def shape_separator(t, data, line=False):
    """Two lists with a heading between them after a separator parameter: as first written, no
    line sets it; with `line`, a parameter line sets it between the groups of records, as the
    checker's warning of the data order says."""
    data.param('TITLE', 'Программа')
    data.records(1, SPEAKERS)
    if line:
        data.param('END', '')
    data.records(2, [dict(NAME=r['NAME']) for r in PEOPLE])
    data.param('NOTE', 'Регистрация с 9:00.')
    return (h(t.v('TITLE'))
            + lst('Numbering_20_123', [t.d(1) + r['NAME'] for r in t.each(SPEAKERS)])
            + p('Standard', (t.d(1) + '#END#' if t.template else '') + 'Участники:')
            + lst('List_20_1', [t.d(2) + r['NAME'] for r in t.each([dict(NAME=q['NAME']) for q in PEOPLE])])
            + p('Standard', t.d(2) + t.v('NOTE')))


BAND_GROUPS = [
    ('Январь', [dict(DAY='03.01', WHAT='Аренда', AMOUNT='120.00'),
                dict(DAY='17.01', WHAT='Связь', AMOUNT='80.00')], '200.00'),
    ('Февраль', [dict(DAY='05.02', WHAT='Почта', AMOUNT='50.00')], '50.00'),
]


def shape_bands_merged(t, data):
    """A grouped report of three columns: each group's table has a repeated header row, its item
    rows and a totals row whose label spans two cells."""
    data.param('TITLE', 'Расходы')
    for group, items, total in BAND_GROUPS:
        data.record(1, dict(GROUP=group))
        data.records(2, items)
        data.record(3, dict(GROUP=group, GSUM=total))
    data.param('TOTAL', '250.00')
    groups = [(dict(GROUP='#GROUP#'), [dict(DAY='#DAY#', WHAT='#WHAT#', AMOUNT='#AMOUNT#')],
               dict(GROUP='#GROUP#', GSUM='#GSUM#'))] if t.template else [
        (dict(GROUP=g), items, dict(GROUP=g, GSUM=s)) for g, items, s in BAND_GROUPS]
    out = h(t.v('TITLE'))
    for g, items, total in groups:
        rows = [row([t.d(1) + t.d(2) + it['DAY'], it['WHAT'], it['AMOUNT']]) for it in items]
        rows.append(row([cell(p('Table_20_Contents', t.d(2) + t.d(3) + 'Итого по группе «'
                                + total['GROUP'] + '»'),
                              attrs=' table:number-columns-spanned="2"'), covered(),
                         total['GSUM']]))
        out += (p('Group', t.d(1) + 'Группа: ' + g['GROUP'])
                + table('K2', [1.5, 10.0, 5.0], [row(['День', 'Статья', 'Сумма'], header=True)],
                        rows))
    return out + p('Standard', t.d(3) + 'Всего: ' + t.v('TOTAL'))


NESTED = [dict(NAME=r['NAME'], CITY=r['CITY'], STREET=s) for r, s in zip(PEOPLE, STREETS)]


def shape_numbered_nested(t, data):
    """A numbered list, one item per record, each item holding a second-level list."""
    data.param('TITLE', 'Участники семинара')
    data.records(1, NESTED)
    data.param('COUNT', str(len(NESTED)))
    items = ''.join(
        f'<text:list-item>{p("List_20_Item", t.d(1) + r["NAME"])}<text:list>'
        + ''.join(f'<text:list-item>{p("List_20_Item", r[k])}</text:list-item>'
                  for k in ('CITY', 'STREET'))
        + '</text:list></text:list-item>' for r in t.each(NESTED))
    return (h(t.v('TITLE')) + f'<text:list text:style-name="Numbering_20_123">{items}</text:list>'
            + p('Standard', t.d(1) + 'Всего участников: ' + t.v('COUNT')))


def shape_numbered_paras(t, data):
    """A numbered list, one item per record, each item of two paragraphs."""
    data.param('TITLE', 'Участники семинара')
    data.records(1, NESTED)
    data.param('COUNT', str(len(NESTED)))
    items = ''.join(f'<text:list-item>{p("List_20_Item", t.d(1) + r["NAME"])}'
                    f'{p("List_20_Item", r["CITY"] + ", " + r["STREET"])}</text:list-item>'
                    for r in t.each(NESTED))
    return (h(t.v('TITLE')) + f'<text:list text:style-name="Numbering_20_123">{items}</text:list>'
            + p('Standard', t.d(1) + 'Всего участников: ' + t.v('COUNT')))


ORDER_LETTERS = [dict(NAME='Ирина Сергеевна', ORDER='1045', SUM='3200.00'),
                 dict(NAME='Пётр Ильич', ORDER='1046', SUM='925.00'),
                 dict(NAME='Олег Петрович', ORDER='1047', SUM='1015.00')]


def shape_letters_table(t, data):
    """One letter per page (page break before), its body holding a small table of the record."""
    data.records(1, ORDER_LETTERS)
    data.param('COUNT', '3')
    out = ''
    for r in t.each(ORDER_LETTERS):
        out += (p('Address_20_First', t.d(1) + 'Уважаемый(ая) ' + r['NAME'] + '!')
                + p('Standard', 'Ваш заказ отправлен:')
                + table('K1', [8.0, 8.5], [], [row(['Заказ', r['ORDER']]),
                                                row(['Сумма', r['SUM']])])
                + p('Standard', 'С уважением, отдел продаж.'))
    return out + p('Standard', t.d(1) + 'Писем: ' + t.v('COUNT'))


EOL_ITEMS = [dict(NO='1', NAME='Бумага А4' + EOL + '500 листов, 80 г/кв. м', QTY='10', SUM='3200.00'),
             dict(NO='2', NAME='Ручка шариковая', QTY='50', SUM='925.00'),
             dict(NO='3', NAME='Папка «Дело»' + EOL + 'картон' + EOL + 'белая', QTY='7',
                  SUM='1015.00')]


def shape_table_eol(t, data):
    """A table with a header row and a totals row whose item rows hold multi-line values."""
    items_data(data, EOL_ITEMS)
    rows = [row([cell(p('Table_20_Contents', t.d(1) + r['NO'])), r['NAME'], r['QTY'], r['SUM']])
            for r in t.each(EOL_ITEMS)]
    total = row([cell(p('Table_20_Contents', t.d(1) + 'Итого'),
                      attrs=' table:number-columns-spanned="3"'), covered(), covered(),
                 t.v('TOTAL')])
    return (h('Заказ: ' + t.v('TITLE'))
            + table('T1', WIDTHS, [row(['№', 'Товар', 'Кол-во', 'Сумма'], header=True)],
                    rows + [total])
            + p('Standard', 'Оплатить в течение 14 дней.'))


def shape_bands_rows(t, data):
    """A grouped report in one table: a repeated header row, then for each group a heading row
    spanning the table, its item rows and its totals row, and the grand total as the last row."""
    data.param('TITLE', 'Расходы')
    for group, items, total in BAND_GROUPS:
        data.record(1, dict(GROUP=group))
        data.records(2, items)
        data.record(3, dict(GROUP=group, GSUM=total))
    data.param('TOTAL', '250.00')
    groups = [(dict(GROUP='#GROUP#'), [dict(DAY='#DAY#', WHAT='#WHAT#', AMOUNT='#AMOUNT#')],
               dict(GROUP='#GROUP#', GSUM='#GSUM#'))] if t.template else [
        (dict(GROUP=g), items, dict(GROUP=g, GSUM=s)) for g, items, s in BAND_GROUPS]
    span2 = ' table:number-columns-spanned="2"'
    rows = []
    for g, items, total in groups:
        rows.append(row([cell(p('Group', t.d(1) + 'Группа: ' + g['GROUP']),
                              attrs=' table:number-columns-spanned="3"'), covered(), covered()]))
        rows += [row([t.d(1) + t.d(2) + it['DAY'], it['WHAT'], it['AMOUNT']]) for it in items]
        rows.append(row([cell(p('Table_20_Contents', t.d(2) + t.d(3) + 'Итого по группе'),
                              attrs=span2), covered(), total['GSUM']]))
    rows.append(row([cell(p('Table_20_Contents', t.d(3) + 'Всего'), attrs=span2), covered(),
                     t.v('TOTAL')]))
    return (h(t.v('TITLE'))
            + table('K2', [1.5, 10.0, 5.0], [row(['День', 'Статья', 'Сумма'], header=True)], rows)
            + p('Standard', 'Отчёт составлен автоматически.'))


def shape_cards_frame(t, data):
    """A card per record in a text box, the field directive typed inside the box."""
    data.records(1, CARDS)
    data.param('NOTE', 'Пропуска действительны до 31.03.')
    return (p('Standard', 'Пропуска')
            + ''.join(p('Label_20_Last', frame(p('Frame_20_contents', t.d(1) + r['NAME'])
                                               + p('Frame_20_contents', 'Комната ' + r['ROOM']),
                                               height='1cm') + 'Пропуск')
                      for r in t.each(CARDS))
            + p('Standard', t.d(1) + t.v('NOTE')))


def shape_labels_then_list(t, data, line=False):
    """Labels in a section of two columns, then in one column a numbered list of the same people;
    with `line`, the heading between them holds a parameter set between the groups of records,
    as the checker's warning of the data order says."""
    data.param('TITLE', 'Наклейки')
    data.records(1, LABELS)
    if line:
        data.param('BEFORE2', '')
    data.records(2, [dict(NAME=r['NAME']) for r in LABELS])
    data.param('NOTE', 'Конец рассылки.')
    labels = ''.join(p('Label', t.d(1) + r['NAME']) + p('Label_20_Last', r['CITY'])
                     for r in t.each(LABELS))
    return (h(t.v('TITLE'))
            + f'<text:section text:style-name="Cols2" text:name="Labels">{labels}</text:section>'
            + p('Standard', t.d(1) + 'Список рассылки:' + (t.v('BEFORE2') if line else ''))
            + lst('Numbering_20_123', [t.d(2) + r['NAME']
                                       for r in t.each([dict(NAME=q['NAME']) for q in LABELS])])
            + p('Standard', t.d(2) + t.v('NOTE')))


SHAPES = {
    'table': shape_table,
    'long-table': shape_long_table,
    'bands': shape_bands,
    'bands-two': shape_bands_two,
    'numbered': list_shape('Numbering_20_123'),
    'numbered-long': list_shape('Numbering_20_123', MANY_PEOPLE),
    'bulleted': list_shape('List_20_1'),
    'bulleted-oem': list_shape('List_20_1', oem=True),
    'two-lists': shape_two_lists,
    'labels': shape_labels,
    'labels-3': shape_labels_3,
    'frame': shape_frame,
    'footnotes': shape_footnotes,
    'header': shape_header,
    'letters': shape_letters,
    'letters-cover': shape_letters_cover,
    'letters-direct': shape_letters_direct,
    'letters-eop': shape_letters_eop,
    'merged': shape_merged,
    'picture': shape_picture,
    'cyrillic': shape_cyrillic,
    'three-tables': shape_three_tables,
    'cards': shape_cards,
    'broken-names': shape_broken_names,
    'separator': shape_separator,
    'separator-line': lambda t, data: shape_separator(t, data, line=True),
    'cyrillic-renamed': shape_cyrillic,
    'bands-merged': shape_bands_merged,
    'numbered-nested': shape_numbered_nested,
    'numbered-paras': shape_numbered_paras,
    'letters-table': shape_letters_table,
    'table-eol': shape_table_eol,
    'bands-rows': shape_bands_rows,
    'cards-frame': shape_cards_frame,
    'labels-then-list': shape_labels_then_list,
    'labels-then-list-line': lambda t, data: shape_labels_then_list(t, data, line=True),
}

# What brindale-check must say of a shape's data as a user first writes it, for every producer:
# what to do to get the report right.
ADVICE = {
    'cyrillic': r'write the name in the data as|name the parameter in Latin letters',
    'separator': r'a parameter line for END before this line \("\|0:END:"',
    'cards-frame': r'only the first record lies inside, and LibreOffice may end the document',
}

# Shapes whose data file is another shape's with every name renamed as the checker's warnings
# on that template tell the user ("write the name in the data as ..."), producer by producer.
RENAMED = {'cyrillic-renamed': 'cyrillic'}

# What pandoc's markdown cannot say: a page header, columns, frames, page breaks, merged cells.
NOT_IN_MARKDOWN = {'labels', 'labels-3', 'frame', 'header', 'letters', 'letters-cover',
                   'letters-direct', 'letters-eop', 'merged', 'cards', 'broken-names',
                   'letters-table', 'table-eol', 'cards-frame', 'labels-then-list',
                   'labels-then-list-line'}
