// A member of a friend of the platform's layout types, defined by library
// code: compiled as model library code (an object of its own, linked into
// nothing), it reaches the layout types as the friend may. The import check
// given this object names the member (PlatformImports.*FriendMember*).
#include "duviza/core.h"

const char* QV_VarParam::QV_DefaultDESCRIPTION() const {
    return sizeof(QV_Layout::QV_Slot) > sizeof(m_value) ? "" : nullptr;
}
