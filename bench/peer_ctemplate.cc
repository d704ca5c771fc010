// The ctemplate peer of bench/run.sh: reads a workload's data file (parameter lines "|0:N:v",
// record lines "|1:N:v|1:N:v..."), fills a dictionary (records as ROW sections) and expands
// template.ctpl into the report.
//
//   peer_ctemplate TEMPLATE DATA REPORT
#include <ctemplate/template.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Returns whether the file opened: reading through rdbuf leaves the stream's own state alone, so
// an empty file gives true and empty bytes.
bool ReadAll(const char* path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  bytes = text.str();
  return static_cast<bool>(file);
}

void SetField(ctemplate::TemplateDictionary* dict, std::string_view field) {
  // The first colon ends the name, so a value may hold more of them: "A:1:2" sets A to "1:2".
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return;
  dict->SetValue(ctemplate::TemplateString(field.data(), colon),
                 ctemplate::TemplateString(field.data() + colon + 1, field.size() - colon - 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: peer_ctemplate TEMPLATE DATA REPORT\n");
    return 64;
  }
  std::string templateText;
  std::string data;
  if (!ReadAll(argv[1], templateText) || !ReadAll(argv[2], data)) return 2;
  ctemplate::TemplateDictionary dict("report");
  std::string_view rest(data);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a newline must empty rest here, since npos + 1 wraps to 0 and the loop
    // would never end.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.substr(0, 3) == "|0:") {
      SetField(&dict, line.substr(3));
    } else if (line.substr(0, 3) == "|1:") {
      ctemplate::TemplateDictionary* row = dict.AddSectionDictionary("ROW");
      std::string_view fields = line.substr(3);
      while (true) {
        // For "NO:1|1:QTY:2" next is 4: "NO:1" is set, then fields restarts at 7 with "QTY:2".
        const std::size_t next = fields.find("|1:");
        SetField(row, fields.substr(0, next));
        if (next == std::string_view::npos) break;
        fields = fields.substr(next + 3);
      }
    }
  }
  // ExpandTemplate finds this text by the same key and strip mode, so both must match in the two
  // calls.
  ctemplate::StringToTemplateCache("report", templateText, ctemplate::DO_NOT_STRIP);
  std::string report;
  if (!ctemplate::ExpandTemplate("report", ctemplate::DO_NOT_STRIP, &dict, &report)) return 3;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return 2;
  const bool ok = std::fwrite(report.data(), 1, report.size(), out) == report.size();
  // fclose comes first so that it runs even after a short write; it flushes buffered bytes, so its
  // failure counts too.
  return std::fclose(out) == 0 && ok ? 0 : 2;
}
