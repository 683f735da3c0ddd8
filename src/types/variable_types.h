// The variable types: what a new real variable of each kind starts with.
//
// One row per type, parents before their sub-types:
//   V(NAME, PARENT, VALUE, LOWER, UPPER, QUANTITY)
// VALUE, LOWER and UPPER are OWN(number) for an answer of the type's own or
// INH for none (the parent's object, or the platform's answer). QUANTITY is
// PQ(physical quantity, base unit, column, row) for the four answers that
// always come together, or INH.
#pragma once
#include "types/type_class.h"

// clang-format off
#define KV_VARIABLE_TYPES(V)                                                                                         \
    V(AREA,                   QV_REALVARIABLE, OWN(1),     OWN(0),        OWN(1000000),  PQ("Area", "m2", 1, 1))              \
    V(COMPONENTATTRIBUTE,     QV_REALVARIABLE, OWN(1e35),  INH,           INH,           INH)                                 \
    V(CONDUCTIVITY,           QV_REALVARIABLE, OWN(1),     OWN(0.001),    OWN(500),      PQ("ThermalConductivity", "W/m/K", 1, 23)) \
    V(CONSTANT,               QV_REALVARIABLE, OWN(1),     OWN(0),        OWN(1e12),     INH)                                 \
    V(CP_MASS,                QV_REALVARIABLE, OWN(1),     OWN(0.1),      OWN(10),       PQ("MassHeatCapacity", "kJ/kg/K", 6, 49)) \
    V(DENS_MASS,              QV_REALVARIABLE, OWN(1000),  OWN(1e-30),    OWN(5e7),      PQ("MassDensity", "kg/m3", 1, 3))    \
    V(DENS_MASS_LIQ,          QV_DENS_MASS,    INH,        INH,           INH,           INH)                                 \
    V(DENS_MASS_SOL,          QV_DENS_MASS,    OWN(2000),  OWN(250),      INH,           INH)                                 \
    V(DENS_MOL,               QV_REALVARIABLE, OWN(20),    OWN(1e-30),    OWN(5000),     PQ("MolarDensity", "kmol/m3", 1, 37)) \
    V(DENS_MOL_LIQ,           QV_DENS_MOL,     INH,        OWN(0.001),    INH,           INH)                                 \
    V(DENS_MOL_SOL,           QV_DENS_MOL,     INH,        OWN(0.1),      INH,           INH)                                 \
    V(DENS_MOL_VAP,           QV_DENS_MOL,     OWN(0.01),  INH,           OWN(250),      INH)                                 \
    V(ENTHFLOW,               QV_REALVARIABLE, OWN(1),     OWN(-100000),  OWN(100000),   PQ("HeatFlow", "GJ/hr", 5, 13))      \
    V(ENTH_MASS,              QV_REALVARIABLE, OWN(0.5),   OWN(-1000),    OWN(1000),     PQ("MassEnthalpy", "MJ/kg", 10, 40)) \
    V(ENTH_MOL,               QV_REALVARIABLE, OWN(0.05),  OWN(-1000),    OWN(1000),     PQ("MolarEnthalpy", "GJ/kmol", 11, 39)) \
    V(ENTH_MOL_LIQ,           QV_ENTH_MOL,     OWN(0.025), OWN(-1000),    OWN(1000),     INH)                                 \
    V(ENTH_MOL_SOL,           QV_ENTH_MOL,     OWN(0.025), OWN(-10),      OWN(10),       INH)                                 \
    V(ENTH_MOL_VAP,           QV_ENTH_MOL,     OWN(0.06),  OWN(-1000),    OWN(1000),     INH)                                 \
    V(ENTR_MOL,               QV_REALVARIABLE, OWN(0),     OWN(-10000),   OWN(10000),    PQ("MolarEntropy", "kJ/kmol/K", 7, 15)) \
    V(ENTR_MOL_LIQ,           QV_ENTR_MOL,     INH,        INH,           INH,           INH)                                 \
    V(ENTR_MOL_SOL,           QV_ENTR_MOL,     INH,        INH,           INH,           INH)                                 \
    V(ENTR_MOL_VAP,           QV_ENTR_MOL,     INH,        INH,           INH,           INH)                                 \
    V(FLOW_MASS,              QV_REALVARIABLE, OWN(1000),  OWN(0),        OWN(1e10),     PQ("MassFlow", "kg/hr", 3, 10))      \
    V(FLOW_MASS_REV,          QV_FLOW_MASS,    OWN(1000),  OWN(-1e10),    OWN(1e10),     INH)                                 \
    V(FLOW_MOL,               QV_REALVARIABLE, OWN(10),    OWN(0),        OWN(1e10),     PQ("MoleFlow", "kmol/hr", 3, 11))    \
    V(FLOW_MOL_REV,           QV_FLOW_MOL,     OWN(10),    OWN(-1e10),    OWN(1e10),     INH)                                 \
    V(FLOW_MOL_LIQ_REV,       QV_FLOW_MOL_REV, OWN(10),    OWN(-1e10),    OWN(1e10),     INH)                                 \
    V(FLOW_MOL_VAP_REV,       QV_FLOW_MOL_REV, OWN(10),    OWN(-1e10),    OWN(1e10),     INH)                                 \
    V(FRACTION,               QV_REALVARIABLE, OWN(0.5),   OWN(0),        OWN(1),        INH)                                 \
    V(LIQFRACTION,            QV_FRACTION,     INH,        INH,           INH,           PQ("MoleFraction", "kmol/kmol", 1, 85)) \
    V(MASSFRACTION,           QV_FRACTION,     INH,        INH,           INH,           PQ("MassFraction", "kg/kg", 1, 85))  \
    V(MOLEFRACTION,           QV_FRACTION,     INH,        INH,           INH,           PQ("MoleFraction", "kmol/kmol", 1, 85)) \
    V(MOLEFRACTION_WIDE,      QV_MOLEFRACTION, INH,        INH,           OWN(1e30),     INH)                                 \
    V(VAPFRACTION,            QV_FRACTION,     INH,        INH,           INH,           PQ("MoleFraction", "kmol/kmol", 1, 85)) \
    V(VAPFRACTION_WIDE,       QV_FRACTION,     OWN(0.5),   OWN(-1),       OWN(1001),     PQ("MoleFraction", "kmol/kmol", 1, 85)) \
    V(HEAT_TRANS_COEFF,       QV_REALVARIABLE, OWN(1),     OWN(0),        OWN(1000),     PQ("HeatTransferCoeff", "kW/m2/K", 7, 16)) \
    V(HOLDUP_HEAT,            QV_REALVARIABLE, OWN(1),     OWN(-1e10),    OWN(1e10),     PQ("Energy", "GJ", 7, 5))            \
    V(HOLDUP_MASS,            QV_REALVARIABLE, OWN(2.5),   OWN(0),        OWN(1e10),     PQ("Mass", "kg", 1, 18))             \
    V(HOLDUP_MOL,             QV_REALVARIABLE, OWN(2.5),   OWN(0),        OWN(1e10),     PQ("Moles", "kmol", 1, 51))          \
    V(K_VALUE,                QV_REALVARIABLE, OWN(1),     OWN(1e-14),    OWN(1e30),     INH)                                 \
    V(LENGTH,                 QV_REALVARIABLE, OWN(1),     OWN(0),        OWN(5000000),  PQ("Length", "m", 1, 17))            \
    V(MASS,                   QV_REALVARIABLE, OWN(10),    OWN(0),        OWN(1e10),     PQ("Mass", "kg", 1, 18))             \
    V(MOLWEIGHT,              QV_REALVARIABLE, OWN(75),    OWN(1e-5),     OWN(1e10),     PQ("MolarWeight", "kg/kmol", 0, 0))  \
    V(NOTYPE,                 QV_REALVARIABLE, OWN(1),     OWN(-1e30),    OWN(1e30),     INH)                                 \
    V(PHASEFACTOR,            QV_REALVARIABLE, OWN(0),     OWN(0),        OWN(1),        INH)                                 \
    V(POLATTRIBUTES,          QV_REALVARIABLE, OWN(1),     OWN(0),        OWN(1e15),     INH)                                 \
    V(POSITIVE,               QV_REALVARIABLE, OWN(1),     OWN(1e-9),     OWN(1e9),      INH)                                 \
    V(POS_LARGE,              QV_POSITIVE,     INH,        OWN(0),        OWN(1e30),     INH)                                 \
    V(POS_SMALL,              QV_POSITIVE,     INH,        OWN(0),        OWN(500),      INH)                                 \
    V(PRESSURE,               QV_REALVARIABLE, OWN(1),     OWN(1e-30),    OWN(5000000),  PQ("Pressure", "bar", 5, 20))        \
    V(PRESS_DIFF,             QV_REALVARIABLE, OWN(0.01),  OWN(-5000000), OWN(5000000),  PQ("PressureDifference", "bar", 5, 75)) \
    V(PRESS_DROP_COEFF2,      QV_REALVARIABLE, OWN(1),     OWN(0),        OWN(1e30),     PQ("PressureDropCoeff2", "bar hr2/kg/m3", 0, 0)) \
    V(SEG_MASS,               QV_REALVARIABLE, OWN(10),    OWN(0),        OWN(1e8),      INH)                                 \
    V(SMOM_MASS,              QV_REALVARIABLE, OWN(10),    OWN(0),        OWN(1e8),      INH)                                 \
    V(TEMPERATURE,            QV_REALVARIABLE, OWN(25),    OWN(-246),     OWN(5000),     PQ("Temperature", "C", 4, 22))       \
    V(TEMP_DIFF,              QV_REALVARIABLE, OWN(10),    OWN(-10000),   OWN(10000),    PQ("TemperatureDifference", "C", 4, 31)) \
    V(VOLUME,                 QV_REALVARIABLE, OWN(10),    OWN(0),        OWN(1e10),     PQ("Volume", "m3", 1, 27))           \
    V(VOLUME_HX_KORVEL,       QV_VOLUME,       OWN(1),     OWN(0.0001),   INH,           INH)                                 \
    V(VOLUME_HX_KORVELDYNVOL, QV_VOLUME,       OWN(1),     OWN(1e-6),     INH,           INH)                                 \
    V(VOL_MASS,               QV_REALVARIABLE, OWN(0.1),   OWN(2e-8),     OWN(1e30),     PQ("MassSpecificVolume", "m3/kg", 1, 115)) \
    V(VOL_MOL,                QV_REALVARIABLE, OWN(0.05),  OWN(0.0002),   OWN(1e30),     PQ("MolarVolume", "m3/kmol", 1, 43)) \
    V(ZMOM_MASS,              QV_REALVARIABLE, OWN(0.01),  OWN(0),        OWN(100000),   INH)
// clang-format on

// The cells turn into operations: OWN(x) pastes into the ..._OWN macro that
// writes the operation, INH into the ..._INH macro that writes nothing.
#define KV_VT_VALUE_OWN(x) KV_TYPE_ANSWER(QV_DefaultVALUE, static_cast<double>(x))
#define KV_VT_VALUE_INH
// As with the default value, the lower bound is cast to double, so a cell written as an integer
// literal, such as the OWN(0) of AREA or the OWN(-246) of TEMPERATURE, still builds its value
// object from a double. A sub-type that gives its own lower bound replaces only that answer. For
// example, DENS_MASS_SOL answers 250 here but keeps the 5e7 upper bound of DENS_MASS through
// inheritance.
#define KV_VT_LOWER_OWN(x) KV_TYPE_ANSWER(QV_DefaultLOWER, static_cast<double>(x))
#define KV_VT_LOWER_INH
// The upper bound follows the same pattern. MOLEFRACTION_WIDE gives only this answer, 1e30, so it
// keeps the 0.5 value and the 0 lower bound that FRACTION owns and passes through MOLEFRACTION,
// along with MOLEFRACTION's quantity answers.
#define KV_VT_UPPER_OWN(x) KV_TYPE_ANSWER(QV_DefaultUPPER, static_cast<double>(x))
#define KV_VT_UPPER_INH
// One PQ cell writes all four quantity overrides. The quantity name and base unit become value
// objects built once per class, while the column and row come back as plain ints with no stored
// object. A sub-type therefore cannot replace only the unit. With INH it takes all four from its
// nearest ancestor that has them. For example, FRACTION has INH and so keeps the platform's
// answers, while LIQFRACTION, MASSFRACTION, MOLEFRACTION and VAPFRACTION each add their own, such
// as MassFraction, kg/kg, 1, 85.
#define KV_VT_QUANTITY_PQ(quantity, unit, column, row)       \
    KV_TYPE_ANSWER(QV_DefaultPHYSICALQUANTITY, quantity)     \
    KV_TYPE_ANSWER(QV_DefaultBASEUOMNAME, unit)              \
    int QV_PQCol() const override { return column; }         \
    int QV_PQRow() const override { return row; }
#define KV_VT_QUANTITY_INH

// Pasting the cell onto a prefix picks the macro. KV_VT_VALUE_##VALUE with OWN(0.01) becomes
// KV_VT_VALUE_OWN(0.01), and with INH becomes the empty KV_VT_VALUE_INH. Since the class derives
// from PARENT, each empty cell falls back to the nearest ancestor's override. For example,
// DENS_MOL_VAP answers 0.01 and 250 itself, but takes its 1e-30 lower bound and MolarDensity,
// kmol/m3, 1, 37 from DENS_MOL. BASE is QV_REALVARIABLE for every row, so AsBase returns the root
// variable type however deep the class sits.
#define KV_VARIABLE_TYPE_CLASS(NAME, PARENT, VALUE, LOWER, UPPER, QUANTITY) \
    class QV_##NAME : public PARENT {                                       \
        KV_TYPE_CLASS_FRAME(QV_##NAME, PARENT, QV_REALVARIABLE)             \
        KV_VT_VALUE_##VALUE                                                 \
        KV_VT_LOWER_##LOWER                                                 \
        KV_VT_UPPER_##UPPER                                                 \
        KV_VT_QUANTITY_##QUANTITY                                           \
    };

// This expands one class QV_NAME per row, in table order. Each class names its parent as a base,
// so the parent's class must already be complete at that point. Moving a row such as
// FLOW_MOL_LIQ_REV above FLOW_MOL_REV would leave it deriving from an undeclared or incomplete
// class and stop the build. That is why parents must stand above their sub-types in the table.
KV_VARIABLE_TYPES(KV_VARIABLE_TYPE_CLASS)
