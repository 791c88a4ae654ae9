/*
 * Turns numeric pipeline codes into the names used in the printed log. Each table is indexed
 * directly by the code, so the position of an entry is its meaning, and unused codes inside a
 * table need a filler. nameIn does the bounds check, and its template form in the header supplies
 * the table's length, so callers cannot pass a wrong one.
 */
#include "meshgate/kmbnames.h"

const char* nameIn(const char* const* table, size_t count, unsigned code) {
  return code < count ? table[code] : "INVALID";
}

// The fillers keep the last entry at its code: 6 gives GX_TF_RGBA8, 7 to 13 give INVALID, and 14
// gives GX_TF_CMPR.
const char* const texFormatNames[15] = {"GX_TF_I4",     "GX_TF_I8",    "GX_TF_IA4", "GX_TF_IA8", "GX_TF_RGB565",
                                        "GX_TF_RGB5A3", "GX_TF_RGBA8", "INVALID",   "INVALID",   "INVALID",
                                        "INVALID",      "INVALID",     "INVALID",   "INVALID",   "GX_TF_CMPR"};

const char* const texGenTypeNames[11] = {"GX_TG_MTX3x4", "GX_TG_MTX2x4", "GX_TG_BUMP0", "GX_TG_BUMP1",
                                         "GX_TG_BUMP2",  "GX_TG_BUMP3",  "GX_TG_BUMP4", "GX_TG_BUMP5",
                                         "GX_TG_BUMP6",  "GX_TG_BUMP7",  "GX_TG_SRTG"};

// The GX_TG_TEXCOORD entries must start at 12, the base to which the material reader adds a
// coordinate number.
const char* const texGenSrcNames[21] = {
    "GX_TG_POS",       "GX_TG_NRM",       "GX_TG_BINRM",     "GX_TG_TANGENT",   "GX_TG_TEX0",      "GX_TG_TEX1",
    "GX_TG_TEX2",      "GX_TG_TEX3",      "GX_TG_TEX4",      "GX_TG_TEX5",      "GX_TG_TEX6",      "GX_TG_TEX7",
    "GX_TG_TEXCOORD0", "GX_TG_TEXCOORD1", "GX_TG_TEXCOORD2", "GX_TG_TEXCOORD3", "GX_TG_TEXCOORD4", "GX_TG_TEXCOORD5",
    "GX_TG_TEXCOORD6", "GX_TG_COLOR0",    "GX_TG_COLOR1"};

// Entry 10 has to stay the identity, matching kIdentityMatrix in the material reader.
const char* const texMtxNames[11] = {"GX_TEXMTX0", "GX_TEXMTX1", "GX_TEXMTX2", "GX_TEXMTX3", "GX_TEXMTX4", "GX_TEXMTX5",
                                     "GX_TEXMTX6", "GX_TEXMTX7", "GX_TEXMTX8", "GX_TEXMTX9", "GX_IDENTITY"};

const char* const tevColourArgNames[19] = {"GX_CC_CPREV", "GX_CC_APREV",  "GX_CC_C0",     "GX_CC_A0",    "GX_CC_C1",
                                           "GX_CC_A1",    "GX_CC_C2",     "GX_CC_A2",     "GX_CC_TEXC",  "GX_CC_TEXA",
                                           "GX_CC_RASC",  "GX_CC_RASA",   "GX_CC_ONE",    "GX_CC_HALF",  "GX_CC_KONST",
                                           "GX_CC_ZERO",  "GX_CC_TEXRRR", "GX_CC_TEXGGG", "GX_CC_TEXBBB"};

// Alpha codes differ from colour codes: 4 is GX_CA_TEXA here but GX_CC_C1 in the colour table.
const char* const tevAlphaArgNames[8] = {"GX_CA_APREV", "GX_CA_A0",   "GX_CA_A1",    "GX_CA_A2",
                                         "GX_CA_TEXA",  "GX_CA_RASA", "GX_CA_KONST", "GX_CA_ZERO"};

// Codes 2 to 7 print as a blank, while 16 and above print INVALID.
const char* const tevOpNames[16] = {"GX_TEV_ADD",
                                    "GX_TEV_SUB",
                                    " ",
                                    " ",
                                    " ",
                                    " ",
                                    " ",
                                    " ",
                                    "GX_TEV_COMP_R8_GT",
                                    "GX_TEV_COMP_R8_EQ",
                                    "GX_TEV_COMP_GR16_GT",
                                    "GX_TEV_COMP_GR16_EQ",
                                    "GX_TEV_COMP_BGR24_GT",
                                    "GX_TEV_COMP_BGR24_EQ",
                                    "GX_TEV_COMP_RGB8_GT",
                                    "GX_TEV_COMP_RGB8_EQ"};

const char* const tevBiasNames[3] = {"GX_TB_ZERO", "GX_TB_ADDHALF", "GX_TB_SUBHALF"};
const char* const tevScaleNames[4] = {"GX_CS_SCALE_1", "GX_CS_SCALE_2", "GX_CS_SCALE_4", "GX_CS_DIVIDE_2"};
// Code 0 is the previous-stage register, so GX_TEVREG0 has code 1.
const char* const tevRegNames[4] = {"GX_TEVPREV", "GX_TEVREG0", "GX_TEVREG1", "GX_TEVREG2"};
