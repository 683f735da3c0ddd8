// An accessor in a const shape that the platform does not give (its v() is
// not const): a string parameter's v() that returns the text, or a real
// parameter's v() const (OLD_ACCESSOR_REAL). Built twice, as a platform
// library that defines it (OLD_ACCESSOR_PLATFORM) and as a library that
// calls it, so that the import check's self-test sees a library import a
// const accessor that the platform interface list holds only without
// const, and fail it by name.
#include "duviza/api.h"

#if defined(OLD_ACCESSOR_PLATFORM)
#  define OLD_ACCESSOR_API QV_EXPORT
#else
#  define OLD_ACCESSOR_API QV_IMPORT
#endif

#if defined(OLD_ACCESSOR_REAL)
class OLD_ACCESSOR_API QV_REALPARAMETER {
public:
    double v() const;
};

#  if defined(OLD_ACCESSOR_PLATFORM)
double QV_REALPARAMETER::v() const { return 0; }
#  else
extern "C" QV_EXPORT double OldAccessorCall(const QV_REALPARAMETER* p) { return p ? p->v() : 0; }
#  endif
#else
class OLD_ACCESSOR_API QV_STRINGPARAMETER {
public:
    const char* v() const;
};

#  if defined(OLD_ACCESSOR_PLATFORM)
const char* QV_STRINGPARAMETER::v() const { return ""; }
#  else
extern "C" QV_EXPORT const char* OldAccessorCall(const QV_STRINGPARAMETER* p) { return p ? p->v() : nullptr; }
#  endif
#endif
