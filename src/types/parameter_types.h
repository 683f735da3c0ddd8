// The parameter types: the option lists and the bounded real settings.
//
// String parameters, one row each:
//   S(NAME, DEFAULT, VALID)
// DEFAULT is OWN(text), or INH to keep the platform's own default. VALID is
// the list string of the valid values, every value followed by a double
// quote (null for no list); its values stand in ascending order of their
// character codes.
//
// Real parameters, one row each:
//   R(NAME, VALUE, LOWER, UPPER, DESCRIPTION)
// DESCRIPTION is OWN(text) or INH.
#pragma once
#include "types/type_class.h"

// clang-format off
#define KV_STRING_PARAMETER_TYPES(S)                                                                   \
    S(COMPONENTS,               INH,                     nullptr)                                      \
    S(CTYPETYPE,                OWN("VLE"),              "Dis\"Ion\"Salt\"VLE\"")                      \
    S(DISTTYPES,                OWN("MWD"),              "CLD\"MWD\"")                                 \
    S(EFFICTYPE,                OWN("Vaporization"),     "Murphree\"Vaporization\"")                   \
    S(FLASHMODE,                OWN("Equation"),         "Equation\"Procedure\"ProcedurePH\"ProcedurePV\"ProcedureTV\"SmoothEquation\"") \
    S(FLOWTYPE_KORVEL,          OWN("Mass"),             "Mass\"Mole\"")                               \
    S(HTCTYPE_KORVEL,           OWN("Fixed"),            "Film Coefficient\"Fixed\"Power-Law Cold\"Power-Law Hot\"Power-Law Hot-Cold\"") \
    S(HXTYPE_KORVEL,            OWN("Shortcut"),         "Hot Shell\"Hot Tube\"Shortcut\"")            \
    S(LIQIDMETHODPARAM,         OWN("Density"),          "Density\"Key components\"")                  \
    S(LMTDFLOWDIRTYPE,          OWN("Countercurrent"),   "Cocurrent\"Countercurrent\"")                \
    S(MAINMODELTYPE_KORVELSIDE, OWN("Korvel"),           "Korvel\"MKorvel\"")                          \
    S(MODEVAL,                  OWN("Instantaneous"),    "Dynamic\"Instantaneous\"")                   \
    S(ONOFF,                    OWN("Off"),              "Off\"On\"")                                  \
    S(PHASES,                   OWN("Mixed"),            "Free Water\"Liquid\"Liquid1\"Liquid2\"Mixed\"Vapor\"") \
    S(POLKINETICSMETHOD,        OWN("Procedure"),        "Equation\"Procedure\"")                      \
    S(PRESOPTTYPE,              OWN("Fixed"),            "Calculated\"Fixed\"")                        \
    S(PROPERTYMODE,             OWN("Rigorous"),         "Local\"Rigorous\"")                          \
    S(RXN_FORMTYPE,             OWN("SmallK"),           "BigK\"SmallK\"")                             \
    S(RXN_TYPETYPE,             OWN("Equil"),            "Dis\"Equil\"Salt\"")                         \
    S(STATUSTYPE,               OWN("On"),               "Off\"On\"")                                  \
    S(STATUSTYPE_CHEMISTRY,     OWN("On"),               "Off\"On\"")                                  \
    S(VALIDFWPHASETYPE,         OWN("Vapor-Liquid"),     "Liquid-FreeWater\"Liquid-Only\"Solid-Only\"Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"Vapor-Only\"") \
    S(VALIDPHASETYPE,           OWN("Vapor-Liquid"),     "Liquid-Only\"Solid-Only\"Vapor-Liquid\"Vapor-Liquid-Liquid\"Vapor-Only\"") \
    S(YESNO,                    OWN("Yes"),              "No\"Yes\"")

#define KV_REAL_PARAMETER_TYPES(R)                                                                      \
    R(FLASHSMOOTHTOL,        1e-6, 0,    0.1, INH)                                                      \
    R(TIMESCALERPARAMETER,   3600, 1e-9, 1e9, OWN("Seconds per model time unit"))
// clang-format on

#define KV_PT_VALUE_OWN(text) KV_TYPE_ANSWER(QV_DefaultVALUE, text)
#define KV_PT_VALUE_INH
#define KV_PT_DESCRIPTION_OWN(text) \
    const char* QV_DefaultDESCRIPTION() const override { return text; }
#define KV_PT_DESCRIPTION_INH

// The valid values: the set value built from the list string, then the
// value object built from it, each built once.
#define KV_STRING_PARAMETER_TYPE_CLASS(NAME, DEFAULT, VALID)                  \
    class QV_##NAME : public QV_STRINGPARAMETER {                             \
        KV_TYPE_CLASS_FRAME(QV_##NAME, QV_STRINGPARAMETER, QV_STRINGPARAMETER) \
        KV_PT_VALUE_##DEFAULT                                                 \
        const QV_Value* QV_DefaultVALID() const override {                    \
            static const QV_StrSetValue list(VALID);                          \
            static const QV_Value value(QV_SetValue(list), 0u);               \
            return &value;                                                    \
        }                                                                     \
    };

#define KV_REAL_PARAMETER_TYPE_CLASS(NAME, VALUE, LOWER, UPPER, DESCRIPTION) \
    class QV_##NAME : public QV_REALPARAMETER {                              \
        KV_TYPE_CLASS_FRAME(QV_##NAME, QV_REALPARAMETER, QV_REALPARAMETER)   \
        KV_TYPE_ANSWER(QV_DefaultVALUE, static_cast<double>(VALUE))          \
        KV_TYPE_ANSWER(QV_DefaultLOWER, static_cast<double>(LOWER))          \
        KV_TYPE_ANSWER(QV_DefaultUPPER, static_cast<double>(UPPER))          \
        KV_PT_DESCRIPTION_##DESCRIPTION                                      \
    };

KV_STRING_PARAMETER_TYPES(KV_STRING_PARAMETER_TYPE_CLASS)
KV_REAL_PARAMETER_TYPES(KV_REAL_PARAMETER_TYPE_CLASS)
