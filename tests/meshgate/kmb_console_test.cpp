// Every console line of one full import, in order.
#include <regex>

#include "tests/meshgate/kmb_fixture.h"

namespace {

// Appears once after the polygol line, once for a texture layer and seven times after the tevinfo
// line, so it is kept in one place.
const std::string kAnim =
    "kmbAnimFrame: !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! playMode = 0 : [0.0 / 0] frames at speed 0.000000\n";

// The lines of a material's blocks up to the pixel engine; `layers` holds the texture lines.
std::string blockLines(const std::string& name, const std::string& layers) {
  // The seven repeated lines are independent of the texture layers: glow has no layer and still
  // prints all of them.
  std::string tev;
  for (int i = 0; i < 7; ++i) tev += kAnim;
  return "kmbMaterial: *-------------- Material : '" + name +
         "' - joint (joint0) : shininess = 2.000000\n"
         "kmbMaterial: culling\n"
         "kmbMaterial: polygol\n" +
         kAnim +
         "kmbMaterial: lighting\n"
         "kmbMaterial: textureinfo\n" +
         layers + "kmbMaterial: tevinfo\n" + tev +
         "kmbMaterial:         : GXSetTevOrder(GX_TEVSTAGE0, NONE, NONE, GX_COLOR0A0)\n"
         "kmbMaterial:         : GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_CPREV, GX_CC_CPREV, GX_CC_CPREV, GX_CC_CPREV)\n"
         "kmbMaterial:         : GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 0, GX_TEVPREV)\n"
         "kmbMaterial:         : GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_APREV, GX_CA_APREV, GX_CA_APREV, GX_CA_APREV)\n"
         "kmbMaterial:         : GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 0, GX_TEVPREV)\n"
         "kmbMaterial:         :\n"
         "kmbMaterial: fog\n"
         "kmbMaterial: dither\n"
         "kmbMaterial: pe\n"
         "kmbMaterial: !!!!!!!!!!!!! GOT ZCOMP INFO compare 0, comptype 0, beforeTX 0, update 0\n";
}

// Expected once for each material. Both set lighting[0] to 1, which shows up as the 00000001 after
// LIGHTING and again in the closing lightflags lines.
const std::string kConversion =
    "kmbMaterial: COPYING MATERIAL TO ADDRESS\n"
    "kmbMaterial: MATFLAGS = 00000101\n"
    "kmbMaterial:  LIGHTING = (00000001) LIGHT ON : alpha off : specular off : 0, 0, 0, 0, 0, 0\n";

TEST(KmbConsole, OneFullFileInOrder) {
  // The two materials take different routes through the import. mat0 is found by name among the
  // matpolys, while glow is not and goes on to a third step, the lightgroups.
  kmb::Material mat0 = material("joint0", "mat0");
  mat0.lighting[0] = 1;
  mat0.layers = {layer("stone")};
  // These two bytes are what the line about skipping 2 bytes reports. glow sets none, so no such
  // line is expected for it.
  mat0.restBytes = 2;
  kmb::Material glow = material("joint0", "glow");
  glow.lighting[0] = 1;
  kmb::File file = fileWith({mat0, glow}, {picture("stone")});
  // Printed for both materials as shininess = 2.000000.
  file.shininess = 2;
  Imported r = import(file);

  // Expected twice: when the file's picture is read, and again inside mat0's block, where its
  // layer names the same picture.
  std::string texture = "kmbPicData:     : texture - stone : 8 x 8 (GX_TF_I8, 0, 0, 0)\n";
  std::string expected =
      "kmbHeader: got (1-20)(test)\n"
      "kmbHeader: !!!!!!!!!!!!!! getting 1 pictures\n" +
      texture +
      "kmbPicData:     :    imageSize 16, tlutSize 0, dataSize = 0\n"
      "kmbPicData: using 1 mipmaps!\n"
      "filtKmbParser: Reading models!!\n"
      "kmbModelData: got model model0\n"
      "kmbModelData: getting 2 materials\n" +
      blockLines("mat0",
                 texture + kAnim +
                     "kmbMaterial:     : GXSetNumTexGens(1)\n"
                     "kmbMaterial:         : GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY)\n") +
      "kmbMaterial: *- inserting into baseshape\n"
      "kmbMaterial:    1. Finding joint named (joint0)\n"
      "kmbMaterial:    2. Finding material named (mat0) in matpolys\n"
      "kmbMaterial:    FOUND - Making new complex material for mesh ADDRESS!!\n" +
      kConversion + "kmbMaterial: skipping 2 bytes\n" + blockLines("glow", "") +
      "kmbMaterial: *- inserting into baseshape\n"
      "kmbMaterial:    1. Finding joint named (joint0)\n"
      "kmbMaterial:    2. Finding material named (glow) in matpolys\n"
      "kmbMaterial:    3. Finding material named (glow) in lightgroups\n"
      "kmbMaterial: checking name ship:1 : glow\n"
      "kmbMaterial:    FOUND - Making new complex material for lightgroup ADDRESS!!\n" +
      kConversion +
      "kmbMaterial: Using already existing tevgroup!\n"
      "kmbModelData: copying material with lightflags = 00000001\n"
      "kmbModelData: copying material with lightflags = 00000001\n"
      "kmbModelData: got a total of 1 textures ....\n"
      "filtKmbParser: got a total of 1 texattrs!!\n";
  // Addresses change from run to run, so eight hex digits after "mesh ", "TO " or "lightgroup "
  // are replaced, and $1 puts the word itself back. Flag values such as 00000101 follow other
  // words and are still compared exactly.
  std::string console = std::regex_replace(r.console, std::regex("(mesh |TO |lightgroup )[0-9a-f]{8}"), "$1ADDRESS");
  // Compares the whole output as one text, so a line that is added, lost or moved fails the test.
  // An intended change to an import message has to be made in the expected text too.
  EXPECT_EQ(console, expected);
}

}  // namespace
