// brindale-data on arbitrary bytes. Byte 0 picks the options: bits 0-1 the encoding (told from
// the bytes, UTF-8, 1251, 866), bits 2-3 the delimiter (told, ',', ';', tab), bit 4 bands by the
// first column with the total of the last; the rest is the CSV file. A refusal must leave no
// output file and say why; a data file must be lines ended by CR LF with no other line break,
// each a record line the engine's parser reads whole: names the engine reads as parameters, and
// as many parameters as the first row has columns (bands: the group's records as written).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/convert.h"
#include "engine/data_line_parser.h"
#include "engine/probe.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxInput = 64 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "brindale-data: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void CheckDataFile(const std::string& data, bool bands) {
  std::size_t columns = 0;
  for (std::size_t from = 0; from < data.size();) {
    const std::size_t end = data.find("\r\n", from);
    if (end == std::string::npos) Fail("a line without CR LF", data.substr(from));
    const std::string_view line(data.data() + from, end - from);
    from = end + 2;
    if (line.find_first_of("\r\n") != std::string_view::npos)
      Fail("a stray line break", std::string(line));
    brindale::DataRecord record;
    brindale::ParseDataRecord(line, record);
    if (line.empty() || line[0] != '|') Fail("a line that is no data line", std::string(line));
    for (const brindale::DataField& field : record.fields) {
      if (!brindale::ReadParamName(field.name).whole)
        Fail("a name the engine does not read", std::string(line));
    }
    const std::int32_t expected = record.fieldNumber;
    if (expected < 1 || expected > (bands ? 3 : 1)) Fail("a wrong section", std::string(line));
    if (bands) continue;
    if (columns == 0) columns = record.fields.size();
    if (record.fields.size() != columns)
      Fail("a line with another count of parameters", std::string(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const unsigned options = bytes[0];
  static const std::string tag = std::to_string(reinterpret_cast<std::uintptr_t>(&kMaxInput));
  const fs::path folder = fs::temp_directory_path();
  const fs::path input = folder / ("brindale-fuzz-data-" + tag + ".csv");
  const fs::path output = folder / ("brindale-fuzz-data-" + tag + ".txt");
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes + 1), static_cast<std::streamsize>(size - 1));
  }
  std::error_code error;
  fs::remove(output, error);
  std::vector<std::string> arguments = {"-o", output.string()};
  static const char* const kFrom[] = {nullptr, "utf-8", "1251", "866"};
  static const char* const kDelimiter[] = {nullptr, ",", ";", "tab"};
  if (kFrom[options & 3] != nullptr)
    arguments.insert(arguments.end(), {"--from", kFrom[options & 3]});
  if (kDelimiter[(options >> 2) & 3] != nullptr) {
    arguments.insert(arguments.end(), {"--delimiter", kDelimiter[(options >> 2) & 3]});
  }
  const bool bands = (options & 16) != 0;
  if (bands) {
    // The first column's name and the last's, as the file's first line spells them when it is
    // plain; otherwise the run refuses, which is checked all the same.
    const std::string text(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const std::string first = text.substr(0, text.find_first_of(",;\t\r\n"));
    const std::size_t lineEnd = text.find_first_of("\r\n");
    const std::string header = text.substr(0, lineEnd);
    const std::string last = header.substr(header.find_last_of(",;\t") + 1);
    arguments.insert(arguments.end(), {"--group-by", first.empty() ? "x" : first});
    if (!last.empty() && last != first) arguments.insert(arguments.end(), {"--sum", last});
  }
  arguments.push_back(input.string());
  brindale::DataRequest request;
  std::string reason;
  if (!brindale::ParseDataArguments(arguments, request, reason)) return 0;
  std::ostringstream messages;
  const int code = brindale::RunData(request, stdout, messages);
  const bool written = fs::exists(output, error);
  if (code == brindale::kDataDone) {
    if (!written) Fail("no data file after success", messages.str());
    CheckDataFile(ReadAll(output), bands);
  } else {
    if (written) Fail("a data file after a refusal", messages.str());
    if (messages.str().rfind("brindale-data: ", 0) != 0)
      Fail("a refusal without its reason", messages.str());
  }
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(output.filename().string() + ".data", 0) == 0) {
      Fail("a temporary file left", entry.path().string());
    }
  }
  fs::remove(output, error);
  fs::remove(input, error);
  return 0;
}
