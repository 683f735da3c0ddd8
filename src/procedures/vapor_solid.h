// The vapour and solid property procedures and the mixture molecular weight.
#pragma once
#include "procedures/define.h"

// clang-format off
//  name               in out dims kind list    mode flag ranks              type codes         post-set flags  hooks                            routine             library
#define KV_VAPOR_SOLID_PROCEDURES(P) \
    P(PDENS_MOL_VAP,    3, 1, 1, 2, LIST,   0, 0, (0, 0, 1, 0),          (4, 4, 4, 4),          (1, 1, 1),          KV_PROC_DERIVATIVES,             "ZU55ZI_gpidvmx",   "vrel") \
    P(PDENS_MOL_VAPL,   3, 1, 0, 1, NOLIST, 0, 0, (0, 0, 0, 0),          (4, 4, 4, 4),          (1, 1, 1),          KV_PROC_DERIVATIVES,             "ZU55ZI_vrelvmx",   "RURoveRuv") \
    P(PDENS_MOL_VAPP,   6, 1, 2, 2, LIST,   0, 0, (0, 0, 1, 0, 1, 0, 0), (4, 4, 4, 4, 4, 4, 4), (1, 1, 1, 1, 1, 1), KV_PROC_NO_HOOKS,                "ZU55ZI_gpipdenv",  "vrel") \
    P(PENTH_MOL_VAP,    3, 1, 1, 2, LIST,   0, 0, (0, 0, 1, 0),          (4, 4, 4, 4),          (1, 1, 1),          KV_PROC_DERIVATIVES,             "ZU55ZI_gpidvhx",   "vrel") \
    P(PENTH_MOL_VAPL,   4, 1, 1, 1, NOLIST, 0, 0, (0, 0, 1, 0, 0),       (4, 4, 4, 4, 4),       (1, 1, 1, 1),       KV_PROC_DERIVATIVES,             "ZU55ZI_vrelvex",   "RURoveRuv") \
    P(PENTH_MOL_VAPP,   6, 1, 2, 2, LIST,   0, 0, (0, 0, 1, 0, 1, 0, 0), (4, 4, 4, 4, 4, 4, 4), (1, 1, 1, 1, 1, 1), KV_PROC_NO_HOOKS,                "ZU55ZI_gpipenthv", "vrel") \
    P(PMOLWEIGHT,       1, 1, 1, 2, LIST,   0, 0, (1, 0),                (4, 4),                (1),                KV_PROC_NO_HOOKS,                "ZU55ZI_gpi0wx",    "vrel") \
    P(PVAPOR_PAR,       3, 1, 1, 1, LIST,   5, 1, (0, 0, 1, 0),          (4, 4, 4, 4),          (1, 1, 1),          KV_PROC_PRESET KV_PROC_PREPOST,  "ZU55ZI_gplvpr",    "RURoveRuv") \
    P(PDENS_MOL_SOL_PK, 3, 1, 1, 2, LIST,   0, 0, (0, 0, 1, 0),          (4, 4, 4, 4),          (0, 0, 1),          KV_PROC_NO_HOOKS,                "ZU55ZI_gpismx",    "vrel") \
    P(PENTH_MOL_SOL_PK, 3, 1, 1, 2, LIST,   0, 0, (0, 0, 1, 0),          (4, 4, 4, 4),          (1, 1, 1),          KV_PROC_NO_HOOKS,                "ZU55ZI_gpisex",    "vrel")
// clang-format on

KV_VAPOR_SOLID_PROCEDURES(KV_PROCEDURE_CLASS)
