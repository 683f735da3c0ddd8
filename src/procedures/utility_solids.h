// Phase entropies, electrolyte reaction residuals, the division, limiting and
// ramping utilities, the solid-substream densities and enthalpies, the
// molecular weight of every component of a list, and the exchanger's
// log-mean temperature difference.
//
// The non-conventional solid classes take their attribute analyses as
// matrices (component count, attribute count) and so call their routines
// with the 16-argument form (kind 4). The molecular-weight class has no
// inputs at all: its routine runs at every evaluation.
#pragma once
#include "procedures/define.h"

// clang-format off
//  name                 in out dims kind list    mode flag ranks                       type codes                  post-set flags         hooks                               routine                       library
#define KV_UTILITY_SOLID_PROCEDURES(P) \
    P(PENTR_MOL_LIQ,      3, 1, 1, 2, LIST,    0, 0, (0, 0, 1, 0),                (4, 4, 4, 4),                (1, 1, 1),             KV_PROC_DERIVATIVES,                "ZU55ZI_gpidlsx",             "vrel") \
    P(PENTR_MOL_SOL,      3, 1, 1, 2, LIST,    0, 0, (0, 0, 1, 0),                (4, 4, 4, 4),                (1, 1, 1),             KV_PROC_NO_HOOKS,                   "ZU55ZI_gpissx",              "vrel") \
    P(PENTR_MOL_VAP,      3, 1, 1, 2, LIST,    0, 0, (0, 0, 1, 0),                (4, 4, 4, 4),                (1, 1, 1),             KV_PROC_DERIVATIVES,                "ZU55ZI_gpidvsx",             "vrel") \
    P(PEQRESID,           5, 1, 3, 2, LIST,    0, 0, (0, 0, 1, 1, 1, 0),          (4, 4, 4, 5, 4, 4),          (1, 1, 1, 1, 1),       KV_PROC_NO_HOOKS,                   "ZU55ZI_vrelEqResid",         "vrel") \
    P(PSALTRESID,         6, 1, 3, 2, LIST,    0, 0, (0, 0, 1, 1, 1, 0, 0),       (4, 4, 4, 5, 4, 4, 4),       (1, 1, 1, 1, 1, 1),    KV_PROC_NO_HOOKS,                   "ZU55ZI_vrelSaltResid",       "vrel") \
    P(PDIVIDE,            2, 1, 0, 1, NOLIST, 20, 0, (0, 0, 0),                   (4, 4, 4),                   (1, 1),                KV_PROC_DERIVATIVES,                "ZU55ZI_spdivi",              "Pelmar") \
    P(PLIMIT,             3, 1, 0, 1, NOLIST,  0, 0, (0, 0, 0, 0),                (4, 4, 4, 4),                (1, 0, 0),             KV_PROC_DERIVATIVES KV_PROC_PRESET, "ZU55ZI_splim",               "pelmar") \
    P(PMINRAMP,           3, 1, 0, 1, NOLIST,  0, 0, (0, 0, 0, 0),                (4, 4, 4, 4),                (1, 1, 1),             KV_PROC_DERIVATIVES,                "ZU55ZI_spminrmp",            "Pelmar") \
    P(PDENS_MASS_NCSOLID, 7, 1, 9, 4, LIST,    0, 1, (0, 0, 1, 2, 2, 2, 2, 0),    (4, 4, 4, 4, 4, 4, 4, 4),    (1, 1, 1, 1, 1, 1, 1), KV_PROC_NO_HOOKS,                   "EQS13_gpdens_mass_ncsolid",  "vrel") \
    P(PDENS_MOL_CISOL,    3, 1, 1, 2, LIST,    0, 1, (0, 0, 1, 0),                (4, 4, 4, 4),                (1, 1, 1),             KV_PROC_NO_HOOKS,                   "ZU55ZI_gpismxci",            "vrel") \
    P(PMOLWEIGHTS,        0, 1, 1, 2, LIST,    0, 0, (1),                         (4),                         (),                    KV_PROC_NO_HOOKS,                   "ZU55ZI_gpizw0",              "vrel") \
    P(PENTH_MASS_NCSOLID, 7, 1, 9, 4, LIST,    0, 1, (0, 0, 1, 2, 2, 2, 2, 0),    (4, 4, 4, 4, 4, 4, 4, 4),    (1, 1, 1, 1, 1, 1, 1), KV_PROC_NO_HOOKS,                   "EQS13_gpenth_mass_ncsolid",  "vrel") \
    P(PENTH_MOL_CISOL,    3, 1, 1, 2, LIST,    0, 1, (0, 0, 1, 0),                (4, 4, 4, 4),                (1, 1, 1),             KV_PROC_NO_HOOKS,                   "ZU55ZI_gpisexci",            "vrel") \
    P(PLMTD,              5, 1, 0, 1, NOLIST, 20, 0, (0, 0, 0, 0, 0, 0),          (4, 4, 4, 4, 5, 4),          (0, 0, 0, 0, 0),       KV_PROC_DERIVATIVES,                "ZU55ZI_splmtd",              "pelmar")
// clang-format on

KV_UTILITY_SOLID_PROCEDURES(KV_PROCEDURE_CLASS)
