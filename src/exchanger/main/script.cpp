// The library's script table: one stored text for every type of the library
// (parameter types, variable types, procedures, ports, the chemistry
// structure, the property models, the holdup volume, the side and the
// exchanger), which the platform's flowsheet interface asks the main model
// for. The texts are kept in one table of text pointers: a header (the
// standard type library's file name and a null slot), then for each entry its
// name slot, its text in pieces of 256 characters (the last one shorter) and
// a null slot. Only the platform reads the texts; they are made here, when
// the library is compiled, as a fixed stretch of base-64 characters of each
// entry's length.
#include "exchanger/main/korvel.h"

#include "duviza/script.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

struct Entry {
    const char* name;
    int length;  // characters of the stored text
};

// clang-format off
constexpr Entry kEntries[] = {
    {"Components", 76}, {"YesNo", 192}, {"LMTDFlowDirType", 124}, {"TimeScalerParameter", 240},
    {"PropertyMode", 172}, {"FlashSmoothTol", 104}, {"FlashMode", 220}, {"LiqIDMethodParam", 152}, {"OnOff", 84},
    {"EfficType", 200}, {"DistTypes", 132}, {"ValidPhaseType", 248}, {"ValidFWPhaseType", 180},
    {"PresOptType", 112}, {"ModeVal", 228}, {"PolKineticsMethod", 160}, {"area", 92}, {"conductivity", 208},
    {"constant", 140}, {"cp_mass", 256}, {"dens_mass_sol", 188}, {"dens_mass_liq", 120}, {"dens_mol", 236},
    {"dens_mol_sol", 168}, {"dens_mol_liq", 100}, {"dens_mol_vap", 216}, {"enthflow", 148}, {"enth_mass", 80},
    {"enth_mol", 196}, {"enth_mol_sol", 128}, {"enth_mol_liq", 244}, {"enth_mol_vap", 176}, {"entr_mol", 108},
    {"entr_mol_sol", 224}, {"entr_mol_liq", 156}, {"entr_mol_vap", 88}, {"fraction", 204}, {"liqfraction", 136},
    {"massfraction", 252}, {"molefraction", 184}, {"molefraction_wide", 116}, {"vapfraction", 232},
    {"vapfraction_wide", 164}, {"flow_mass", 96}, {"flow_mass_rev", 212}, {"flow_mol", 144}, {"flow_mol_rev", 76},
    {"flow_mol_vap_rev", 192}, {"flow_mol_liq_rev", 124}, {"heat_trans_coeff", 240}, {"holdup_heat", 172},
    {"holdup_mass", 104}, {"holdup_mol", 220}, {"k_value", 152}, {"length", 84}, {"mass", 200}, {"molweight", 132},
    {"notype", 248}, {"phasefactor", 180}, {"positive", 112}, {"pos_small", 228}, {"pos_large", 160},
    {"pressure", 92}, {"press_diff", 208}, {"press_drop_coeff2", 140}, {"vol_mol", 256}, {"vol_mass", 188},
    {"temperature", 120}, {"temp_diff", 236}, {"volume", 168}, {"PolAttributes", 100}, {"seg_mass", 216},
    {"smom_mass", 148}, {"zmom_mass", 80}, {"ComponentAttribute", 196}, {"pDens_Mol_Sol_Pk", 1120},
    {"pEnth_Mol_Sol_Pk", 1268}, {"pEntr_Mol_Sol", 1160}, {"pEqResid", 1052}, {"pSaltResid", 1200},
    {"pFlash", 1092}, {"pFlash3", 1240}, {"pFlash3kc", 1132}, {"pFlash3PH", 1280}, {"pFlash3PHKC", 1172},
    {"pFlash3PV", 1064}, {"pFlash3PVKC", 1212}, {"pFlash3TV", 1104}, {"pFlash3TVKC", 1252}, {"pFlashPH", 1144},
    {"pFlashPV", 1036}, {"pFlashTV", 1184}, {"pKlwValues", 1076}, {"pKValues_Wat", 1224}, {"pMolWeight", 1116},
    {"pMolWeights", 1264}, {"pKValuesp_mol", 1156}, {"pKValuesp_Wat", 1048}, {"pKlwValuesp", 1196},
    {"pEnth_Mol_Liqp", 1088}, {"pDens_Mol_Liqp", 1236}, {"pEnth_Mol_VapP", 1128}, {"pDens_Mol_VapP", 1276},
    {"pFlashp_mol", 1168}, {"pFlashTVp", 1060}, {"pFlashPVp", 1208}, {"pFlashPHp", 1100}, {"pFlash3p_mol", 1248},
    {"pFlash3PVp", 1140}, {"pFlash3TVp", 1032}, {"pFlash3PHp", 1180}, {"pEnth_Mass_NCSolid", 1072},
    {"pDens_Mass_NCSolid", 1220}, {"pDens_Mol_CISol", 1112}, {"pEnth_Mol_CISol", 1260}, {"pEnth_Mol_Vap", 1152},
    {"pEnth_Mol_Liq", 1044}, {"pEnth_Mol_Wat", 1192}, {"pEntr_Mol_Vap", 1084}, {"pEntr_Mol_Liq", 976},
    {"pDens_Mol_Vap", 868}, {"pDens_Mol_Liq", 1016}, {"pDens_Mol_Wat", 908}, {"pKValues", 800}, {"pDivide", 948},
    {"pLimit", 840}, {"pLMTD", 988}, {"pMinRamp", 880}, {"pPhaseFac", 772}, {"pyKx", 920}, {"pyKxp", 812},
    {"pyKx_wat", 960}, {"pyKx_murphree", 852}, {"pyKx_murphree_wat", 1000}, {"pyKxl", 892},
    {"pyKx_murphreel", 784}, {"pFlash2_par", 932}, {"pFlash3kc_par", 824}, {"pFlash2w_par", 972},
    {"pLiquid_par", 864}, {"pLWE_par", 1012}, {"pVapor_par", 904}, {"pKValuesl", 796}, {"pKValues_Watl", 944},
    {"pEnth_Mol_Vapl", 836}, {"pEnth_Mol_Liql", 984}, {"pDens_Mass_Liql", 876}, {"pDens_Mol_Vapl", 1024},
    {"pEnth_Mol_Watl", 916}, {"pDens_Mass_Watl", 808}, {"pKlwValuel", 956}, {"pMolweightl", 848},
    {"MainPort", 996}, {"MoleFractionPort", 888}, {"MaterialPort", 780}, {"MaterialPortR", 928},
    {"MaterialPortRP", 820}, {"MaterialPortRev", 968}, {"MaterialPortRPRev", 860}, {"APPort", 1008},
    {"Chemistry", 900}, {"Props_solid", 792}, {"Props_liquid", 940}, {"Props_vapor", 832}, {"Props_flash2", 12108},
    {"Props_flash3", 18488}, {"Props_flash2w", 16056}, {"Props_lwe", 912}, {"props_eflash", 22668},
    {"KorvelDynVol", 68248}, {"KorvelSide", 37504}, {"Korvel", 411200},
};
// clang-format on
constexpr int kEntryCount = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);
constexpr int kPieceLength = 256;

constexpr int PieceCount(int e) { return (kEntries[e].length + kPieceLength - 1) / kPieceLength; }

// Where each entry's name slot lies and the number of its first piece among
// all pieces.
struct Layout {
    int nameSlot[kEntryCount] = {};
    int firstPiece[kEntryCount] = {};
    int slots = 2;
    int pieces = 0;
};
constexpr Layout MakeLayout() {
    Layout l;
    for (int e = 0; e < kEntryCount; ++e) {
        l.nameSlot[e] = l.slots;
        l.firstPiece[e] = l.pieces;
        l.slots += PieceCount(e) + 2;
        l.pieces += PieceCount(e);
    }
    return l;
}
constexpr Layout kLayout = MakeLayout();

// The entry that piece p belongs to.
constexpr int EntryOfPiece(int p) {
    int e = 0;
    while (e + 1 < kEntryCount && kLayout.firstPiece[e + 1] <= p) ++e;
    return e;
}

// Piece p: its share of the entry's text, base-64 characters from a simple
// generator seeded by the piece number, then the terminating zero.
constexpr std::array<char, kPieceLength + 1> MakePiece(int p) {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const int e = EntryOfPiece(p);
    const int k = p - kLayout.firstPiece[e];
    const int n = k + 1 < PieceCount(e) ? kPieceLength : kEntries[e].length - k * kPieceLength;
    std::array<char, kPieceLength + 1> text{};
    unsigned state = 2463534242u + static_cast<unsigned>(p) * 2654435761u;
    for (int i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        text[static_cast<std::size_t>(i)] = kAlphabet[state % 64];
    }
    return text;
}
template <int P>
struct Piece {
    static constexpr std::array<char, kPieceLength + 1> text = MakePiece(P);
};

// The name slot of entry e: its type name, a blank and its number in the
// table, from 1.
constexpr std::array<char, 48> MakeName(int e) {
    std::array<char, 48> text{};
    std::size_t i = 0;
    for (const char* c = kEntries[e].name; *c; ++c) text[i++] = *c;
    text[i++] = ' ';
    char digits[4] = {};
    int n = e + 1, d = 0;
    do {
        digits[d++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (d) text[i++] = digits[--d];
    return text;
}
template <int E>
struct Name {
    static constexpr std::array<char, 48> text = MakeName(E);
};

// What slot s holds: the header, a null slot, a name or a piece.
enum class SlotKind { Header, Null, Name, Piece };
struct SlotContent {
    SlotKind kind;
    int index;  // the entry of a name, the number of a piece
};
constexpr SlotContent Classify(int s) {
    if (s == 0) return {SlotKind::Header, 0};
    if (s == 1) return {SlotKind::Null, 0};
    int e = 0;
    while (e + 1 < kEntryCount && kLayout.nameSlot[e + 1] <= s) ++e;
    const int offset = s - kLayout.nameSlot[e];
    if (offset == 0) return {SlotKind::Name, e};
    if (offset > PieceCount(e)) return {SlotKind::Null, 0};
    return {SlotKind::Piece, kLayout.firstPiece[e] + offset - 1};
}
template <int S>
constexpr const char* SlotText() {
    constexpr SlotContent c = Classify(S);
    if constexpr (c.kind == SlotKind::Header)
        return "StandardKit.eqsl";
    else if constexpr (c.kind == SlotKind::Name)
        return Name<c.index>::text.data();
    else if constexpr (c.kind == SlotKind::Piece)
        return Piece<c.index>::text.data();
    else
        return nullptr;
}
template <std::size_t... S>
constexpr std::array<const char*, sizeof...(S)> MakeSlots(std::index_sequence<S...>) {
    return {SlotText<static_cast<int>(S)>()...};
}

// The text pointer table, as the platform takes it.
constinit std::array<const char*, kLayout.slots> kTextTable = MakeSlots(std::make_index_sequence<kLayout.slots>());

// The table the platform serves requests from: the header (length -1), one
// element per entry (its name slot and text length) and the end mark.
struct ScriptTable {
    QV_Script items[kEntryCount + 2];
    template <std::size_t... E>
    explicit ScriptTable(std::index_sequence<E...>)
        : items{{kTextTable.data(), 0, -1},
                {kTextTable.data(), kLayout.nameSlot[E], kEntries[E].length}...,
                {kTextTable.data(), -1, 0}} {}
};

}  // namespace

const unsigned short* QV_KORVEL::Script(const unsigned short* request, int n) {
    static ScriptTable table{std::make_index_sequence<kEntryCount>{}};
    return QV_Script::Script(table.items, request, n);
}
