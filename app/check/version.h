// brindale-check's version, the project's own (CMakeLists.txt), written in at configure time.
#ifndef BRINDALE_APP_CHECK_VERSION_H_
#define BRINDALE_APP_CHECK_VERSION_H_

namespace brindale {

extern const char kCheckVersion[];

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_VERSION_H_
