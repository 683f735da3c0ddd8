// A string parameter whose text is read through a const v() returning the
// text: the stand-in's old shape of the accessor, which the platform does
// not give (its v() is not const and gives the parameter). Built twice, as
// a platform library that defines it (OLD_ACCESSOR_PLATFORM) and as a
// library that calls it, so that the import check's self-test sees a
// library import a const accessor that the platform interface list holds
// only without const, and fail it by name.
#include "duviza/api.h"

#if defined(OLD_ACCESSOR_PLATFORM)
#  define OLD_ACCESSOR_API QV_EXPORT
#else
#  define OLD_ACCESSOR_API QV_IMPORT
#endif

class OLD_ACCESSOR_API QV_STRINGPARAMETER {
public:
    const char* v() const;
};

#if defined(OLD_ACCESSOR_PLATFORM)
const char* QV_STRINGPARAMETER::v() const { return ""; }
#else
extern "C" QV_EXPORT const char* OldAccessorCall(const QV_STRINGPARAMETER* p) { return p ? p->v() : nullptr; }
#endif
