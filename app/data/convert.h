// brindale-data: CSV files to one Brindale data file, in Windows-1251. Each row is one record
// line of its file's section, each cell one parameter named by its column.
#ifndef BRINDALE_APP_DATA_CONVERT_H_
#define BRINDALE_APP_DATA_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/data/text_encoding.h"

namespace brindale {

inline constexpr int kDataDone = 0;
inline constexpr int kDataRefused = 1;     // an input the data file cannot carry; nothing written
inline constexpr int kDataFileError = 2;   // a file that cannot be read or written
inline constexpr int kDataUsageExit = 64;  // wrong command line

extern const char kDataUsageText[];

struct DataInput {
  std::string file;
  std::int32_t section = 1;
};

struct DataRequest {
  std::vector<DataInput> inputs;
  std::vector<std::pair<std::string, std::string>> params;  // --param, as given
  std::string headFile;                                     // --head
  std::string templateFile;                                 // --template
  std::string output;                                       // -o; empty: standard output
  SourceEncoding from = SourceEncoding::kUnknown;           // --from; kUnknown: detected
  char delimiter = 0;                                       // --delimiter; 0: detected
  std::string groupBy;
  std::vector<std::string> sums;
};

// False, with reason, for a command line that asks for nothing or for something impossible.
bool ParseDataArguments(const std::vector<std::string>& arguments, DataRequest& request,
                        std::string& reason);

// Writes the data file to request.output, or to standardOutput when that is empty, and the
// messages to messages. Returns one of the codes above.
int RunData(const DataRequest& request, std::FILE* standardOutput, std::ostream& messages);

// RunData with standard output held back in at most spoolMemory bytes and then in a file from
// openScratch (which may give nullptr, or a file that cannot be written), for the tests of
// both ways of writing standard output.
int RunDataForTesting(const DataRequest& request, std::FILE* standardOutput, std::ostream& messages,
                      std::size_t spoolMemory, std::FILE* (*openScratch)());

}  // namespace brindale

#endif  // BRINDALE_APP_DATA_CONVERT_H_
