#!/usr/bin/env python3
"""Every shape of the corpus through every producer, merged by brindale and judged by LibreOffice.

For each shape (tests/viewer/corpus/shapes.py) and producer, the template and the expected
document are saved as RTF by the producer; brindale merges the template with the shape's data
("before"), and the template that `brindale-check --fix` writes ("after"); LibreOffice reads
the reports and the expected document into flat XML, and the oracle (oracle.py) compares them.
Running --fix on its own output must change nothing. For the shapes of shapes.ADVICE the
checker's output on the template and the data as first written must say what to do; the data of
a shape of shapes.RENAMED is another shape's with the names renamed as those warnings say, and
brindale-data --template (beside BRINDALE_CHECK) must write a spreadsheet's column of each such
name under the same spelling, or refuse it where the checker gives none. The outcomes must match
tests/viewer/corpus/expected.txt: a case that comes out worse fails the test, one that comes out
better is reported so that the table can be updated (--update writes it).

Producers: lo (LibreOffice's RTF export of the flat XML), docx (LibreOffice to DOCX, then the
DOCX to RTF), abiword (LibreOffice to ODT, then abiword --to=rtf), pandoc (pandoc -s from the
markdown of the shapes markdown can say) and pandoc-1251 (the same with the Cyrillic code page,
as examples/recipes/pandoc/make-template.sh writes it).

Usage: corpus_test.py BRINDALE BRINDALE_CHECK SOURCE_DIR WORK_DIR [--update] [SHAPE...]
Exit code 77 (skipped) when LibreOffice, pandoc or AbiWord is missing.
"""

import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no caches in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, 'corpus'))
import oracle  # noqa: E402
import shapes  # noqa: E402

PRODUCERS = ('lo', 'docx', 'abiword', 'pandoc', 'pandoc-1251')
TABLE = os.path.join(HERE, 'corpus', 'expected.txt')


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


class Office:
    """soffice calls, each converting many files, each with a profile of its own."""

    def __init__(self, work):
        self.work = work
        self.n = 0
        self.lock = threading.Lock()

    # soffice drops, silently, the files after the first 247 or so of one command line.
    BATCH = 100

    def convert(self, target, outdir, files, infilter=None):
        if len(files) > self.BATCH:
            batches = [files[i:i + self.BATCH] for i in range(0, len(files), self.BATCH)]
            with concurrent.futures.ThreadPoolExecutor(len(batches)) as pool:
                for job in [pool.submit(self.convert, target, outdir, b, infilter)
                            for b in batches]:
                    job.result()
            return
        if not files:
            return
        with self.lock:
            self.n += 1
            n = self.n
        os.makedirs(outdir, exist_ok=True)
        cmd = ['soffice', f'-env:UserInstallation=file://{self.work}/profile-{n}',
               '--headless', '--convert-to', target, '--outdir', outdir]
        if infilter:
            cmd.append(f'--infilter={infilter}')
        r = run(cmd + files, timeout=600)
        if r.returncode != 0:
            raise RuntimeError(f'soffice --convert-to {target} exited with {r.returncode}: '
                               + r.stdout.decode(errors='replace'))


def stem(path):
    return os.path.basename(path).rsplit('.', 1)[0]


def produce(work, src_dir):
    """The producers' RTF of every template and expected document: DIR/<producer>/NAME.{t,e}.rtf."""
    src = os.path.join(work, 'src')
    office = Office(work)
    fodts = sorted(glob.glob(os.path.join(src, '*.fodt')))
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        jobs = [pool.submit(office.convert, 'rtf', os.path.join(work, 'lo'), fodts),
                pool.submit(office.convert, 'docx', os.path.join(work, 'docx-src'), fodts),
                pool.submit(office.convert, 'odt', os.path.join(work, 'odt'), fodts)]
        for job in jobs:
            job.result()
        jobs = [pool.submit(office.convert, 'rtf', os.path.join(work, 'docx'),
                            sorted(glob.glob(os.path.join(work, 'docx-src', '*.docx'))))]
        os.makedirs(os.path.join(work, 'abiword'), exist_ok=True)
        os.makedirs(os.path.join(work, 'pandoc'), exist_ok=True)
        for odt in sorted(glob.glob(os.path.join(work, 'odt', '*.odt'))):
            jobs.append(pool.submit(run, ['abiword', '--to=rtf', '-o',
                                          os.path.join(work, 'abiword', stem(odt) + '.rtf'), odt],
                                    timeout=120))
        os.makedirs(os.path.join(work, 'pandoc-1251'), exist_ok=True)
        script = os.path.join(src_dir, 'examples', 'recipes', 'pandoc', 'make-template.sh')
        for md in sorted(glob.glob(os.path.join(src, '*.md'))):
            jobs.append(pool.submit(run, ['pandoc', '-s', '-o',
                                          os.path.join(work, 'pandoc', stem(md) + '.rtf'),
                                          os.path.basename(md)], cwd=src, timeout=120))
            jobs.append(pool.submit(run, ['sh', script, os.path.basename(md),
                                          os.path.join(work, 'pandoc-1251', stem(md) + '.rtf')],
                                    cwd=src, timeout=120))
        for job in jobs:
            job.result()
    return office


# A name the checker tells the user to write instead: the data's letters, then the spelling.
RENAME = re.compile(r"the data's \"([^\"]*)\" \([^)]*\)[^\n]*? write the name in the data as "
                    r'(?:the template has it, )?(?:"([^"]*)"|([^\s,]+))')


def data_names(lines):
    """The names of a data file's lines, in order, each once."""
    names = []
    for line in lines:
        if not line.startswith(b'|') or b':' not in line:
            continue
        prefix = line[:line.index(b':') + 1]
        for part in line.split(prefix)[1:]:
            name = part.partition(b':')[0]
            if name not in names:
                names.append(name)
    return names


def spreadsheet_names(check, t, names, folder):
    """Why brindale-data --template t writes a column of each Cyrillic name otherwise than the
    checker's warnings on t tell (a spelling, or none), or None when they agree."""
    data = os.path.join(os.path.dirname(check), 'brindale-data')
    for name, told in names.items():
        csv = os.path.join(folder, 'column.csv')
        with open(csv, 'wb') as f:
            f.write(name + b'\r\nv\r\n')
        r = subprocess.run([data, '--from', '1251', '--template', t, csv],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        written = r.stdout[len(b'|1:'):-len(b':v\r\n')] if r.returncode == 0 else None
        if written != told:
            return (f'brindale-data --template {t} writes the column {name.decode("cp1251")} as '
                    f'{written!r}, and brindale-check tells {told!r}: '
                    + r.stderr.decode(errors='replace'))
    return None


def renamed_data(check, t, data, out):
    """The data file with every name renamed as the checker's warnings on template t say."""
    r = run([check, t, data])
    renames = {}
    for m in RENAME.finditer(r.stdout.decode('utf-8', errors='replace')):
        renames[m.group(1).encode('cp1251')] = (m.group(2) or m.group(3)).encode('cp1251')
    with open(data, 'rb') as f:
        lines = f.read().split(b'\n')
    # A spreadsheet's user gets the same names from brindale-data.
    told = {n: renames.get(n) for n in data_names(lines) if any(b >= 0x80 for b in n)}
    disagreement = spreadsheet_names(check, t, told, os.path.dirname(out))
    for i, line in enumerate(lines):
        if not line.startswith(b'|') or b':' not in line:
            continue
        prefix = line[:line.index(b':') + 1]
        parts = line.split(prefix)
        for k in range(1, len(parts)):
            name, sep, value = parts[k].partition(b':')
            parts[k] = renames.get(name, name) + sep + value
        lines[i] = prefix.join(parts)
    with open(out, 'wb') as f:
        f.write(b'\n'.join(lines))
    return out, len(renames), disagreement


def merge(brindale, check, work, shape, producer):
    """Writes the case's reports to WORK/reports; returns notes on what happened."""
    t = os.path.join(work, producer, f'{shape}.t.rtf')
    e = os.path.join(work, producer, f'{shape}.e.rtf')
    if not (os.path.exists(t) and os.path.exists(e)):
        return None
    case = os.path.join(work, 'cases', f'{shape}.{producer}')
    os.makedirs(case, exist_ok=True)
    data = os.path.join(work, 'src', f'{shape}.txt')
    reports = os.path.join(work, 'reports')
    base = os.path.join(reports, f'{shape}.{producer}')
    notes = {}
    if shape in shapes.ADVICE:
        r = run([check, t, data])
        if not re.search(shapes.ADVICE[shape], r.stdout.decode('utf-8', errors='replace')):
            notes['advice'] = (f'brindale-check {t} {data} does not say what to do '
                               f'(/{shapes.ADVICE[shape]}/):\n' + r.stdout.decode(errors='replace'))
    if shape in shapes.RENAMED:
        data, renamed, disagreement = renamed_data(check, t, data, os.path.join(case, 'data.txt'))
        notes['renamed'] = renamed
        if disagreement:
            notes['advice'] = disagreement
    shutil.copy(e, base + '.expected.rtf')
    r = run([brindale, data, t, base + '.before.rtf', '-'], stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        notes['before'] = f'brindale exited with {r.returncode}: {r.stdout.decode(errors="replace")}'
    fixed = os.path.join(case, 'fixed.rtf')
    r = run([check, t, data, '--fix', fixed])
    with open(os.path.join(case, 'fix.txt'), 'wb') as f:
        f.write(r.stdout)
    if not os.path.exists(fixed):
        notes['after'] = f'brindale-check --fix wrote nothing (exit {r.returncode})'
    else:
        r = run([brindale, data, fixed, base + '.after.rtf', '-'], stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            notes['after'] = f'brindale exited with {r.returncode} on the repaired template'
        # A repaired template has nothing left to repair.
        again = os.path.join(case, 'fixed-again.rtf')
        run([check, fixed, data, '--fix', again])
        if not os.path.exists(again):
            notes['again'] = f'--fix wrote nothing for its own output {fixed}'
        else:
            with open(fixed, 'rb') as a, open(again, 'rb') as b:
                if a.read() != b.read():
                    notes['again'] = f'--fix changes its own output ({fixed}, {again})'
    return notes


def value_texts(line):
    """The texts a data line's values show, each line of a multi-line value on its own."""
    out = []
    line = line.rstrip('\n')
    if not line.startswith('|'):
        return out
    prefix = line[:line.index(':') + 1]
    for part in line.split(prefix)[1:]:
        if ':' in part:
            out += [t for t in part.split(':', 1)[1].split(shapes.EOL) if t]
    return out


def data_lines(path):
    """The data file's lines as text: Windows-1251, or code page 866 after "|DOS:"."""
    oem = False
    lines = []
    with open(path, 'rb') as f:
        for raw in f.read().split(b'\n'):
            if raw.rstrip(b'\r') in (b'|DOS:', b'|WIN:'):
                oem = raw.startswith(b'|DOS:')
                continue
            lines.append(raw.decode('cp866' if oem else 'cp1251'))
    return lines


def read_table(path):
    table = {}
    if not os.path.exists(path):
        return table
    with open(path, encoding='utf-8') as f:
        for line in f:
            words = line.split('#')[0].split()
            if len(words) == 4:
                table[(words[0], words[1])] = (words[2], words[3])
    return table


def write_table(path, results, names):
    lines = ['# The corpus cases (tests/viewer/corpus_test.py): shape, producer, and whether',
             '# the report comes out as expected from the template as produced ("before") and',
             '# after brindale-check --fix ("after"). A missing pair is a combination the',
             '# producer cannot make; "none": LibreOffice does not show the values of the',
             '# expected document as the producer saved it, so the case is not judged.',
             f'# {"shape":<11} {"producer":<11} {"before":<6} after']
    for shape in names:
        for producer in PRODUCERS:
            if (shape, producer) in results:
                before, after = results[(shape, producer)]
                lines.append(f'{shape:<13} {producer:<11} {before:<6} {after}')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    args = [a for a in sys.argv[1:] if a != '--update']
    update = '--update' in sys.argv
    if len(args) < 4:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    brindale, check, src_dir, work = (os.path.abspath(a) for a in args[:4])
    only = args[4:]
    for tool, package in (('soffice', 'libreoffice-writer-nogui'), ('pandoc', 'pandoc'),
                          ('abiword', 'abiword')):
        if shutil.which(tool) is None:
            print(f'SKIPPED: {tool} is not installed (Debian: {package}; .ci/run installs it), '
                  'so the corpus was not judged')
            return 77
    started = time.time()
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, 'reports'))
    names = only or list(shapes.SHAPES)
    r = run([sys.executable, os.path.join(HERE, 'corpus', 'make_corpus.py'),
             os.path.join(work, 'src')] + names)
    if r.returncode != 0:
        print(r.stdout.decode(errors='replace'))
        return 1
    office = produce(work, src_dir)
    cases, notes = [], {}
    for shape in names:
        for producer in PRODUCERS:
            n = merge(brindale, check, work, shape, producer)
            if n is not None:
                cases.append((shape, producer))
                notes[(shape, producer)] = n
    read = os.path.join(work, 'read')
    office.convert('fodt', read, sorted(glob.glob(os.path.join(work, 'reports', '*.rtf'))))

    results, failures, better = {}, [], []
    # Where LibreOffice does not show the expected document's values (AbiWord's list items lie
    # inside their labels' group), any report would pass: such a case is not judged.
    unjudged = {}
    for shape, producer in cases:
        expected = os.path.join(read, f'{shape}.{producer}.expected.fodt')
        if not os.path.exists(expected):
            unjudged[(shape, producer)] = 'LibreOffice could not read the expected document'
            continue
        shown = '\n'.join(oracle.render([oracle.outline(expected)])[0])
        values = [v for line in data_lines(os.path.join(work, 'src', f'{shape}.txt'))
                  for v in value_texts(line)]
        lost = [v for v in values if v not in shown]
        if lost:
            unjudged[(shape, producer)] = ('LibreOffice does not show the expected document\'s '
                                           + ', '.join(lost[:3]))
    diffs = os.path.join(work, 'diffs')
    os.makedirs(diffs)
    for shape, producer in cases:
        if (shape, producer) in unjudged:
            results[(shape, producer)] = ('none', 'none')
            continue
        base = os.path.join(read, f'{shape}.{producer}')
        outcome = []
        for stage in ('before', 'after'):
            why = notes[(shape, producer)].get(stage)
            if why is None:
                if not os.path.exists(f'{base}.{stage}.fodt'):
                    why = 'LibreOffice could not read the report'
                else:
                    why = oracle.compare(f'{base}.expected.fodt', f'{base}.{stage}.fodt')
            if why is not None:
                with open(os.path.join(diffs, f'{shape}.{producer}.{stage}.diff'), 'w') as f:
                    f.write(why + '\n')
            outcome.append('pass' if why is None else 'fail')
        results[(shape, producer)] = tuple(outcome)

    for key, n in notes.items():
        for what in ('again', 'advice'):
            if what in n:
                failures.append(f'{key[0]} by {key[1]}: {n[what]}')
    table = read_table(TABLE)
    for key, got in results.items():
        want = table.get(key)
        name = f'{key[0]} by {key[1]}'
        if want is None:
            failures.append(f'{name}: not in {TABLE} (before {got[0]}, after {got[1]})')
            continue
        if got != want and 'none' in got + want:
            why = unjudged.get(key, 'judged now')
            (failures if 'none' in got else better).append(
                f'{name}: {want[0]}/{want[1]} in the table, {got[0]}/{got[1]} now ({why})')
            continue
        for stage, w, g in zip(('before', 'after'), want, got):
            if w == 'pass' and g == 'fail':
                with open(os.path.join(diffs, f'{key[0]}.{key[1]}.{stage}.diff')) as f:
                    failures.append(f'{name} {stage} --fix: the report no longer comes out as '
                                    f'expected:\n{f.read()}')
            elif w == 'fail' and g == 'pass':
                better.append(f'{name} {stage} --fix: now comes out as expected')
    if not only:
        for key in table:
            if key not in results:
                failures.append(f'{key[0]} by {key[1]}: in the table but not made')
    if update:
        # The shapes not run keep their rows.
        merged = {k: v for k, v in table.items() if k[0] not in names}
        merged.update(results)
        write_table(TABLE, merged, list(shapes.SHAPES))

    before = sum(1 for b, _ in results.values() if b == 'pass')
    after = sum(1 for _, a in results.values() if a == 'pass')
    judged = len(cases) - len(unjudged)
    for (shape, producer), (b, a) in results.items():
        print(f'{shape:<13} {producer:<11} before {b:<4}  after {a}')
    for line in better:
        print('improved:', line)
    if better and not update:
        print(f'Update the table: {sys.argv[0]} ... --update, or edit {TABLE}.')
    for line in failures:
        print('FAILED:', line)
    print(f'corpus: {len(names)} shapes, {len(cases)} cases over {len(PRODUCERS)} producers, '
          f'{judged} judged; right before --fix {before}, after --fix {after}; '
          f'{time.time() - started:.0f} s '
          f'(diffs in {diffs})')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
