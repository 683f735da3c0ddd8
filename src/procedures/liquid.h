// The liquid and free-water property procedures: the single-liquid fit, the
// rigorous liquid and free-water properties, their local-model counterparts,
// the liquid-water fit and the phase factor.
#pragma once
#include "procedures/define.h"

// clang-format off
//  name              in  out dims kind list    mode flag ranks                                     type codes                                   post-set flags                           hooks                              routine             library
#define KV_LIQUID_PROCEDURES(P) \
    P(PLIQUID_PAR,     3, 1, 1, 1, LIST,    5, 1, (0, 0, 1, 0),                             (4, 4, 4, 4),                                (1, 1, 1),                               KV_PROC_PRESET KV_PROC_PREPOST,    "ZU55ZI_gpllpr",   "RURoveRuv") \
    P(PDENS_MASS_LIQL, 3, 1, 0, 1, NOLIST,  0, 0, (0, 0, 0, 0),                             (4, 4, 2, 4),                                (1, 1, 0),                               KV_PROC_DERIVATIVES,               "ZU55ZI_vrelldx",  "RURoveRuv") \
    P(PDENS_MASS_WATL, 2, 1, 0, 1, NOLIST,  0, 0, (0, 0, 0),                                (4, 4, 4),                                   (1, 1),                                  KV_PROC_DERIVATIVES,               "ZU55ZI_vrelwdx",  "RURoveRuv") \
    P(PDENS_MOL_LIQ,   3, 1, 1, 2, LIST,    0, 0, (0, 0, 1, 0),                             (4, 4, 4, 4),                                (1, 1, 1),                               KV_PROC_DERIVATIVES,               "ZU55ZI_gpidlmx",  "vrel") \
    P(PDENS_MOL_LIQP,  6, 1, 2, 2, LIST,    0, 0, (0, 0, 1, 0, 1, 0, 0),                    (4, 4, 4, 4, 4, 4, 4),                       (1, 1, 1, 1, 1, 1),                      KV_PROC_NO_HOOKS,                  "ZU55ZI_gpipden",  "vrel") \
    P(PDENS_MOL_WAT,   2, 1, 0, 2, LIST,    0, 0, (0, 0, 0),                                (4, 4, 4),                                   (1, 1),                                  KV_PROC_DERIVATIVES,               "ZU55ZI_gpidlmw",  "vrel") \
    P(PENTH_MOL_LIQ,   3, 1, 1, 2, LIST,    0, 0, (0, 0, 1, 0),                             (4, 4, 4, 4),                                (1, 1, 1),                               KV_PROC_DERIVATIVES,               "ZU55ZI_gpidlhx",  "vrel") \
    P(PENTH_MOL_LIQL,  4, 1, 1, 1, NOLIST,  0, 0, (0, 1, 0, 0, 0),                          (4, 4, 4, 2, 4),                             (1, 1, 1, 0),                            KV_PROC_DERIVATIVES,               "ZU55ZI_vrellex",  "RURoveRuv") \
    P(PENTH_MOL_LIQP,  6, 1, 2, 2, LIST,    0, 0, (0, 0, 1, 0, 1, 0, 0),                    (4, 4, 4, 4, 4, 4, 4),                       (1, 1, 1, 1, 1, 1),                      KV_PROC_NO_HOOKS,                  "ZU55ZI_gpipenth", "vrel") \
    P(PENTH_MOL_WAT,   2, 1, 0, 2, LIST,    0, 0, (0, 0, 0),                                (4, 4, 4),                                   (1, 1),                                  KV_PROC_DERIVATIVES,               "ZU55ZI_gpidlhw",  "vrel") \
    P(PENTH_MOL_WATL,  2, 1, 0, 1, NOLIST,  0, 0, (0, 0, 0),                                (4, 4, 4),                                   (1, 1),                                  KV_PROC_DERIVATIVES,               "ZU55ZI_vrelwex",  "RURoveRuv") \
    P(PKLWVALUEL,      2, 1, 0, 1, NOLIST,  0, 0, (0, 0, 0),                                (4, 4, 4),                                   (1, 1),                                  KV_PROC_DERIVATIVES,               "ZU55ZI_vrelklw",  "RURoveRuv") \
    P(PKLWVALUES,      3, 1, 1, 2, LIST,    0, 0, (0, 0, 1, 0),                             (4, 4, 4, 4),                                (1, 1, 1),                               KV_PROC_NO_HOOKS,                  "ZU55ZI_gpiklw",   "vrel") \
    P(PKLWVALUESP,     6, 1, 2, 2, LIST,    0, 0, (0, 0, 1, 0, 1, 0, 0),                    (4, 4, 4, 4, 4, 4, 4),                       (1, 1, 1, 1, 1, 1),                      KV_PROC_NO_HOOKS,                  "ZU55ZI_gpipklw",  "vrel") \
    P(PLWE_PAR,       13, 1, 1, 1, LIST,   10, 1, (0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), (4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4), (1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), KV_PROC_PREPOST KV_PROC_POSTSET,   "ZU55ZI_gpllwe",   "RURoveRuv") \
    P(PMOLWEIGHTL,     2, 1, 1, 1, NOLIST,  0, 0, (1, 0, 0),                                (4, 4, 4),                                   (1, 1),                                  KV_PROC_DERIVATIVES,               "ZU55ZI_vrel0wx",  "RURoveRuv") \
    P(PPHASEFAC,       2, 1, 0, 1, NOLIST, 20, 0, (0, 0, 0),                                (4, 4, 4),                                   (1, 1),                                  KV_PROC_DERIVATIVES,               "ZU55ZI_spphasef", "Pelmar")
// clang-format on

KV_LIQUID_PROCEDURES(KV_PROCEDURE_CLASS)
