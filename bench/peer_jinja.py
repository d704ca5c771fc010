"""The Jinja2 peer of bench/run.sh: reads a workload's data file (parameter lines "|0:N:v",
record lines "|1:N:v|1:N:v..."), renders template.jinja with the parameters and the records as
`rows`, and writes the report.

    /usr/bin/python3 peer_jinja.py TEMPLATE DATA REPORT
"""
import sys

import jinja2


def main():
    template_path, data_path, report_path = sys.argv[1:4]
    params = {}
    rows = []
    with open(data_path, encoding="latin-1", newline="") as data:
        for line in data.read().split("\n"):
            if line.startswith("|0:"):
                name, _, value = line[3:].partition(":")
                params[name] = value
            elif line.startswith("|1:"):
                row = {}
                for field in line[3:].split("|1:"):
                    name, _, value = field.partition(":")
                    row[name] = value
                rows.append(row)
    with open(template_path, encoding="latin-1", newline="") as source:
        text = source.read()
    # The templates use CR LF throughout; Jinja2 rewrites every line end to newline_sequence.
    env = jinja2.Environment(keep_trailing_newline=True, autoescape=False, newline_sequence="\r\n")
    template = env.from_string(text)
    params["rows"] = rows
    params["p"] = dict(params)  # for names that are not identifiers
    with open(report_path, "w", encoding="latin-1", newline="") as report:
        for chunk in template.generate(**params):
            report.write(chunk)


if __name__ == "__main__":
    main()
