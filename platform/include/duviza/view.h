// The macros that make the two views of the platform interface
// (duviza/api.h): the stand-in's own code, compiled with QV_STANDIN, and a
// model library. No include guard: every header of the interface includes
// this file after its own includes and before its classes, so each class is
// declared with the macros set here. A library that defines one of them
// itself before an include (to declare a member of its own in a class, to
// give back a copy constructor, or to make the layout types public) has its
// definition replaced; one that redefines a keyword deciding access (friend
// among them: a friend declaration that names one of the library's classes
// too would open every class that has a friend) or a deletion does not
// compile (PlatformWall.REDEFINED_*).
#if defined(private) || defined(protected) || defined(class) || defined(friend) || defined(delete)
#  error "the platform interface is included with an access keyword, friend or delete defined as a macro"
#endif
#undef QV_STANDIN_MEMBERS
#undef QV_STANDIN_COPY
#undef QV_STANDIN_COPY_CONSTRUCTOR
#undef QV_STANDIN_LAYOUT
#if defined(QV_STANDIN)
#  if defined(QV_MODEL_LIBRARY)
#    error "a model library is compiled against the platform interface, without the stand-in's own headers"
#  endif
#  include "duviza/standin/members.h"
#  define QV_STANDIN_MEMBERS(cls) QV_STANDIN_MEMBERS_##cls
#  define QV_STANDIN_COPY(cls) \
      cls(const cls&);         \
      cls& operator=(const cls&);
#  define QV_STANDIN_COPY_CONSTRUCTOR(cls) cls(const cls&);
#  define QV_STANDIN_LAYOUT public
#else
#  undef QV_STANDIN_LAYOUT_NAMES
#  define QV_STANDIN_MEMBERS(cls)
#  define QV_STANDIN_COPY(cls)      \
      cls(const cls&) = delete;     \
      cls& operator=(const cls&) = delete;
#  define QV_STANDIN_COPY_CONSTRUCTOR(cls) cls(const cls&) = delete;
#  define QV_STANDIN_LAYOUT private
#  define QV_STANDIN_LAYOUT_NAMES
#endif
