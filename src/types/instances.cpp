// The arrays over variable, parameter and set elements, the global links and
// the external link that the library's models use, compiled once here so
// that every one of them is known to build. Arrays of model and port
// elements are instantiated by the subsystems that define those models.
#include "types/links.h"

// Turns one pattern and element pair into an explicit instantiation definition, which compiles
// every member of that array template here rather than at first use. Example: A(IS,
// QV_MASSFRACTION) becomes template class QV_ARRAY_IS<QV_MASSFRACTION, QV_MASSFRACTION>. A pair
// listed twice is a compile error, since one specialization may be explicitly instantiated only
// once.
#define KV_ARRAY_INSTANCE(PATTERN, E) template class QV_ARRAY_##PATTERN<E, E>;

// clang-format off
#define KV_ARRAYS_I(A)                                                                                   \
    A(I, QV_DENS_MASS_SOL) A(I, QV_DENS_MOL_SOL) A(I, QV_ENTHFLOW) A(I, QV_ENTH_MASS) A(I, QV_ENTH_MOL)   \
    A(I, QV_ENTH_MOL_SOL) A(I, QV_ENTR_MOL_SOL) A(I, QV_FLOW_MASS) A(I, QV_FLOW_MASS_REV) A(I, QV_FLOW_MOL) \
    A(I, QV_FLOW_MOL_REV) A(I, QV_INTEGERPARAMETER) A(I, QV_MASSFRACTION) A(I, QV_MOLEFRACTION)           \
    A(I, QV_MOLWEIGHT) A(I, QV_NOTYPE) A(I, QV_POS_LARGE) A(I, QV_REALPARAMETER) A(I, QV_RXN_FORMTYPE)    \
    A(I, QV_RXN_TYPETYPE) A(I, QV_STATUSTYPE) A(I, QV_STRINGSET) A(I, QV_TEMPERATURE) A(I, QV_VOL_MASS)  \
    A(I, QV_VOL_MOL)
// An element may appear under several patterns, as QV_FLOW_MOL does under I, S and SS. Each
// pattern pastes to a different class template, so these are not repeats.
#define KV_ARRAYS_S(A)                                                                                   \
    A(S, QV_CTYPETYPE) A(S, QV_FLOW_MASS) A(S, QV_FLOW_MOL) A(S, QV_HOLDUP_MASS) A(S, QV_HOLDUP_MOL)     \
    A(S, QV_INTEGERPARAMETER) A(S, QV_INTEGERSET) A(S, QV_K_VALUE) A(S, QV_MASSFRACTION)                 \
    A(S, QV_MOLEFRACTION) A(S, QV_MOLEFRACTION_WIDE) A(S, QV_MOLWEIGHT) A(S, QV_NOTYPE) A(S, QV_PHASES)  \
    A(S, QV_POLATTRIBUTES) A(S, QV_POS_SMALL) A(S, QV_REALPARAMETER) A(S, QV_SEG_MASS)                   \
    A(S, QV_STRINGPARAMETER)
// Longer patterns select the multi-index array templates, such as QV_ARRAY_SIS for A(SIS,
// QV_POLATTRIBUTES). A pattern whose pasted name is not a declared template fails to compile here.
#define KV_ARRAYS_MULTI(A)                                                                               \
    A(II, QV_MASSFRACTION)                                                                               \
    A(IS, QV_INTEGERPARAMETER) A(IS, QV_MASSFRACTION) A(IS, QV_MOLEFRACTION) A(IS, QV_POLATTRIBUTES)     \
    A(IS, QV_REALPARAMETER) A(IS, QV_STRINGPARAMETER)                                                    \
    A(SS, QV_COMPONENTATTRIBUTE) A(SS, QV_FLOW_MOL) A(SS, QV_HOLDUP_MASS) A(SS, QV_HOLDUP_MOL)           \
    A(SS, QV_POLATTRIBUTES)                                                                              \
    A(ISS, QV_COMPONENTATTRIBUTE)                                                                        \
    A(SIS, QV_POLATTRIBUTES)
// Each entry instantiates QV_Global of one type, building its CreateGlobalProperty and GlobalLink.
// The sixteen types are the distinct TYPE values of KV_FLOWSHEET_GLOBALS, each listed once. A
// table row with a new type is covered here only once that type is added.
#define KV_GLOBAL_LINKS(G)                                                                               \
    G(QV_COMPONENTS) G(QV_DISTTYPES) G(QV_FLASHMODE) G(QV_FLASHSMOOTHTOL) G(QV_INTEGERPARAMETER)         \
    G(QV_LOGICALPARAMETER) G(QV_NOTYPE) G(QV_ONOFF) G(QV_POLKINETICSMETHOD) G(QV_PROPERTYMODE)           \
    G(QV_REALPARAMETER) G(QV_STRINGPARAMETER) G(QV_STRINGSET) G(QV_TEMPERATURE)                          \
    G(QV_TIMESCALERPARAMETER) G(QV_YESNO)
// clang-format on

KV_ARRAYS_I(KV_ARRAY_INSTANCE)
KV_ARRAYS_S(KV_ARRAY_INSTANCE)
KV_ARRAYS_MULTI(KV_ARRAY_INSTANCE)

#define KV_GLOBAL_INSTANCE(T) template class QV_Global<T>;
KV_GLOBAL_LINKS(KV_GLOBAL_INSTANCE)

template class QV_External<QV_YESNO>;
