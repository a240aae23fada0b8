/*
 * Holds the record-key tables as constant arrays and returns them as spans. chaves_modo picks one
 * generation's table by number, and buscar_chave finds the row whose key begins a line.
 */
#include "validators/legacy/plvt/chaves.hpp"

namespace qnd::plvt {

namespace {

// Row 0 is the header, the last row the trailer; the numbers are whole line lengths.
constexpr LinhaChave kModo0[] = {
    {"PLVT10", 219}, {"R01", 412}, {"R02", 488}, {"R03", 90},  {"R04", 172}, {"R05", 243}, {"R06", 161},
    {"R07", 103},    {"R08", 161}, {"R09", 159}, {"R10", 74},  {"R11", 158}, {"R12", 229}, {"R13", 147},
    {"R14", 89},     {"R15", 145}, {"R16", 662}, {"R17", 529}, {"R18", 100}, {"R19", 114}, {"R99", 104},
};
constexpr LinhaChave kModo1[] = {
    {"PLVT11", 223}, {"R01", 412}, {"R02", 488}, {"R03", 90},  {"R04", 172}, {"R05", 245}, {"R06", 163},
    {"R07", 105},    {"R08", 163}, {"R09", 161}, {"R10", 74},  {"R11", 158}, {"R12", 231}, {"R13", 149},
    {"R14", 91},     {"R15", 147}, {"R16", 662}, {"R17", 529}, {"R18", 100}, {"R19", 114}, {"R99", 104},
};
constexpr LinhaChave kModo2[] = {
    {"PLVT12", 223}, {"R01", 412}, {"R02", 488}, {"R03", 90},   {"R04", 172}, {"R05", 245}, {"R06", 163},
    {"R07", 105},    {"R08", 163}, {"R09", 161}, {"R10", 74},   {"R11", 158}, {"R12", 231}, {"R13", 149},
    {"R14", 91},     {"R15", 147}, {"R16", 1047}, {"R17", 781}, {"R18", 100}, {"R19", 114}, {"R99", 104},
};
constexpr LinhaChave kModo3[] = {
    {"PLVT", 250}, {"R01", 414}, {"R02", 488}, {"R03", 90},   {"R04", 172}, {"R05", 245}, {"R06", 191},
    {"R07", 105},  {"R08", 163}, {"R09", 161}, {"R10", 79},   {"R11", 163}, {"R12", 236}, {"R13", 182},
    {"R14", 96},   {"R15", 147}, {"R16", 1047}, {"R17", 781}, {"R18", 100}, {"R19", 114}, {"R99", 104},
};
// This generation has no R09 or R15 row and adds R20, so lines with those keys are found or missed
// depending on the table in use.
constexpr LinhaChave kModo4[] = {
    {"PLVT", 250}, {"R01", 419}, {"R02", 488}, {"R03", 90},  {"R04", 172}, {"R05", 252}, {"R06", 212},
    {"R07", 105},  {"R08", 163}, {"R10", 79},  {"R11", 163}, {"R12", 243}, {"R13", 203}, {"R14", 96},
    {"R16", 1047}, {"R17", 781}, {"R18", 100}, {"R19", 114}, {"R20", 172}, {"R99", 104},
};
constexpr LinhaChave kModo5[] = {
    {"PLVT", 250}, {"R01", 73},  {"R02", 396}, {"R03", 340}, {"R10", 83},  {"R11", 164}, {"R12", 244},
    {"R13", 162},  {"R14", 160}, {"R15", 97},  {"R16", 164}, {"R20", 83},  {"R21", 164}, {"R22", 244},
    {"R23", 162},  {"R24", 160}, {"R25", 97},  {"R30", 66},  {"R31", 164}, {"R32", 244}, {"R33", 162},
    {"T9", 103},
};
constexpr LinhaChave k9897[] = {
    {"0PLVT60", 68}, {"1", 893}, {"2", 140}, {"3", 169}, {"4", 186}, {"9", 92},
};
constexpr LinhaChave k61[] = {
    {"0PLVT61", 68}, {"1", 893}, {"2", 140}, {"3", 171}, {"4", 188}, {"9", 92},
};
// The same length, 312, for records 1 to 3.
constexpr LinhaChave k9694[] = {
    {"KOLVEX", 82}, {"1", 312}, {"2", 312}, {"3", 312}, {"99", 81},
};

}  // namespace

// Modes 1 to 5 have their own tables; 0 and every other value, negative or above 5, fall to
// kModo0.
TabelaChaves chaves_modo(int modo) {
    switch (modo) {
        case 1: return kModo1;
        case 2: return kModo2;
        case 3: return kModo3;
        case 4: return kModo4;
        case 5: return kModo5;
        default: return kModo0;
    }
}

TabelaChaves chaves_9897() { return k9897; }
TabelaChaves chaves_61() { return k61; }
TabelaChaves chaves_9694() { return k9694; }

// Matching is by prefix, in table order, and the first hit wins. With kModo0, a line "R16..."
// fails rows 0 to 15 and answers 16. A key listed before a longer key that it begins would claim
// that key's lines.
std::size_t buscar_chave(TabelaChaves tabela, std::string_view linha) {
    for (std::size_t i = 0; i < tabela.size(); ++i) {
        // substr(0, n) never throws at position 0; a line shorter than the key is compared whole
        // and fails, so an empty line answers kSemChave.
        if (linha.substr(0, tabela[i].chave.size()) == tabela[i].chave) return i;
    }
    return kSemChave;
}

}  // namespace qnd::plvt
