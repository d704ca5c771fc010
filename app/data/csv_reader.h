// CSV as spreadsheet programs write it (RFC 4180): fields split by one delimiter byte, a field
// in double quotes may hold the delimiter, line breaks and doubled quotes. Read a record at a
// time from a file, in blocks, so memory follows the longest record, not the file.
#ifndef BRINDALE_APP_DATA_CSV_READER_H_
#define BRINDALE_APP_DATA_CSV_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brindale {

struct CsvRecord {
  std::string bytes;              // the fields' texts one after the other
  std::vector<std::size_t> ends;  // where each field ends in bytes
  std::vector<bool> quoted;       // whether each field was written in quotes
  std::int64_t line = 0;          // the file's line the record begins on, from 1

  std::size_t size() const { return ends.size(); }
  std::string_view Field(std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(from, ends[i] - from);
  }
  // A line with nothing on it.
  bool Blank() const { return ends.size() == 1 && ends[0] == 0 && !quoted[0]; }
};

enum class CsvStatus {
  kRecord,
  kEnd,
  kUnterminatedQuote,  // the file ends inside a quoted field
  kTextAfterQuote,     // a quoted field goes on after its closing quote
  kReadFailed,
};

class CsvReader {
 public:
  // Line breaks inside quoted fields (CR LF, LF or CR) come out as one LF each.
  CsvReader(std::FILE* file, char delimiter);

  // Skips a UTF-8 byte-order mark at the start of the file.
  void SkipByteOrderMark();
  CsvStatus Next(CsvRecord& record);
  // For kUnterminatedQuote and kTextAfterQuote: the line of the quote at fault.
  std::int64_t FaultLine() const { return faultLine_; }

 private:
  // False at the end of the file or on a failed read (readFailed_).
  bool Fill();

  std::FILE* file_;
  char delimiter_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool readFailed_ = false;
  // The last record ended with a CR: an LF right after it belongs to that line break.
  bool afterCr_ = false;
  std::int64_t line_ = 1;
  std::int64_t faultLine_ = 0;
};

// The delimiter of a file whose first record is header: the one of ',', ';' and tab that occurs
// most often outside quotes in it; ',' when none does; 0 when two occur equally often.
char DetectDelimiter(std::string_view header);

// The first record of a file as written, up to its first line break outside quotes.
std::string FirstRecordText(std::FILE* file);

}  // namespace brindale

#endif  // BRINDALE_APP_DATA_CSV_READER_H_
