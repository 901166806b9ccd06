// The committed demo scene: the generator writes the same bytes again, the
// independent decoder reads the package field by field, and pngcheck and
// ImageMagick read its pictures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "tests/support/support.h"
#include "tools/demo_scene.h"

namespace {

const std::string kData = std::string(QOR_SOURCE_DIR) + "/data/";

std::string scratch(const char* name) {
  std::string dir = std::string(QOR_BINARY_DIR) + "/demo_" + name + "_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The decoder's key=value lines.
std::map<std::string, std::string> dump(const std::string& package, const std::string& extract = "") {
  std::string cmd = python() + " " QOR_SOURCE_DIR "/tools/qor_dump.py --flat '" + package + "'";
  if (!extract.empty()) cmd += " --extract '" + extract + "'";
  std::istringstream in(qor_test::run_output(cmd + " 2>&1"));
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

TEST(Demo, GeneratorWritesTheCommittedFilesByteForByte) {
  std::string dir = scratch("regen");
  std::string error;
  ASSERT_TRUE(demo::Write(dir, &error)) << error;
  for (const char* name : {demo::PACKAGE_NAME, demo::SPLASH_NAME}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> made = qor_test::read_bytes(dir + "/" + name);
    std::vector<uint8_t> committed = qor_test::read_bytes(kData + name);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.size(), committed.size());
    EXPECT_TRUE(made == committed) << "regenerate with: build/tools/make_demo data (from the repository's root)";
    remove((dir + "/" + name).c_str());
  }
  rmdir(dir.c_str());
}

TEST(Demo, DecoderReadsTheCommittedPackage) {
  std::string dir = scratch("dump");
  auto d = dump(kData + demo::PACKAGE_NAME, dir);
  ASSERT_FALSE(d.count("error")) << d["error"];
  EXPECT_EQ(d["world.count"], "9");
  EXPECT_EQ(d["world.6.name"], "figure");
  EXPECT_EQ(d["world.7.name"], "mirror");
  EXPECT_EQ(d["world.8.name"], "room space");
  EXPECT_EQ(d["added.count"], "5");
  EXPECT_EQ(d["world.2.name"], "wall back");
  EXPECT_EQ(d["added.0.name"], "cube");
  EXPECT_EQ(d["added.1.position"], "0.0 0.5 -2.5");
  EXPECT_EQ(d["misc.lights.count"], "1");
  EXPECT_EQ(d["misc.lights.0.position"], "-3.0 -3.0 3.0");
  EXPECT_EQ(d["textures.count"], "21");
  EXPECT_EQ(d["textures.3.format"], "png");
  EXPECT_EQ(d["header.PrecalcMode"], "3");
  // No lightmap page: the load computes the lighting.
  EXPECT_EQ(d["lightmaps.maps.count"], "0");
  EXPECT_EQ(d["header.HasDescription"], "1");
  EXPECT_EQ(d["header.HasThumbnail"], "1");
  // Every world object is lit through the effects but the ceiling, whose
  // lightmap the load computes (the decoder lists the flags that are set).
  for (int i = 0; i <= demo::WORLD_MIRROR; i++)
    if (i == demo::WORLD_CEILING) EXPECT_EQ(d.count("dynamic." + std::to_string(i)), 0u) << i;
    else EXPECT_EQ(d["dynamic." + std::to_string(i)], "1") << i;
  // The script text comes back whole (the decoder writes new lines as \n).
  std::string script = demo::SCRIPT, escaped;
  for (char c : script) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  EXPECT_EQ(d["scripts.texts.0"], escaped);
  EXPECT_NE(script.find("setObjectAddedRotation(0,"), std::string::npos);
  // OPEN picks the stencil volumes and switches every shape's shadows on.
  EXPECT_NE(script.find("renderDrawShadowMapping(0);"), std::string::npos);
  EXPECT_NE(script.find("setShadows(2);"), std::string::npos);
  EXPECT_NE(script.find("setObjectAddedPosition(1,"), std::string::npos);
  // OPEN makes the physics over the floor with the three falling shapes as
  // its props; LOOP steps it beside the cube and the sphere, under the pause.
  EXPECT_NE(script.find("createEnvPhysicWOParams(0," + std::to_string(demo::WORLD_FLOOR) + ",0.3,0.5);"),
            std::string::npos);
  for (int n : {demo::ADDED_PYRAMID, demo::ADDED_PRISM, demo::ADDED_TORUS})
    EXPECT_NE(script.find("addProp(0," + std::to_string(n) + ");"), std::string::npos) << n;
  const size_t paused = script.find("if (paused==0)\n\t{"), step = script.find("calculateEnvPhysic(0,TIME_DT);");
  EXPECT_NE(step, std::string::npos);
  EXPECT_LT(paused, step);
  EXPECT_LT(step, script.find("\t}", paused));
  // The figure's walk and the blob in OPEN with the numbers demo_direct
  // draws them with.
  auto number = [](float v) {
    char t[32];
    snprintf(t, sizeof t, "%g", v);
    std::string s = t;
    return s.find('.') == std::string::npos ? s + ".0" : s;
  };
  const std::string walk = "setupWalkBiped(" + std::to_string(demo::WORLD_FIGURE) + "," +
                           std::to_string(demo::FIGURE_KEY) + "," + std::to_string(demo::FIGURE_ELBOW_L) + "," +
                           std::to_string(demo::FIGURE_ELBOW_R) + "," + std::to_string(demo::FIGURE_KNEE_L) + "," +
                           std::to_string(demo::FIGURE_KNEE_R) + "," + std::to_string(demo::FIGURE_POSES) + "," +
                           number(demo::FIGURE_STEP_LENGTH) + "," + number(demo::FIGURE_PELVIS) + "," +
                           number(demo::FIGURE_SPREAD) + ");";
  EXPECT_NE(script.find(walk), std::string::npos) << walk;
  EXPECT_NE(script.find("walk=walk+(" + number(demo::FIGURE_STEP) + "*TIME_DT);"), std::string::npos);
  EXPECT_NE(script.find("speed=" + number(demo::TURN_SPEED) + ";"), std::string::npos);
  EXPECT_NE(script.find("slide=slide+(dir*(" + number(demo::SLIDE_SPEED) + "*TIME_DT));"), std::string::npos);
  EXPECT_NE(script.find("SPEED=" + std::to_string(demo::OVERLAY_CLOCK_SPEED) + ";"), std::string::npos);
  auto call = [&](const char* name, const float* v, int n) {
    std::string c = std::string(name) + "(";
    for (int k = 0; k < n; k++) c += (k ? "," : "") + number(v[k]);
    return c + ");";
  };
  std::vector<std::string> blob = {call("metaballReset", demo::BLOB_REGION, 4)};
  for (const auto& b : demo::BLOB_BALLS) blob.push_back(call("metaballAdd", b, 4));
  blob.push_back("metaballCalculate(" + number(demo::BLOB_LEVEL) + "," + number(demo::BLOB_STEP) + ",0);");
  for (const std::string& line : blob) EXPECT_NE(script.find(line), std::string::npos) << line;
  EXPECT_NE(script.find("metaballUploadAdded(" + std::to_string(demo::SLOT_BLOB) + ",0);"), std::string::npos);
  // The clones' grid and the orbit's swing, as demo_direct draws them.
  const std::string side = std::to_string(demo::CLONE_SIDE);
  for (const std::string& line :
       {"for (row=0;row<" + side + ";row++)", "for (col=0;col<" + side + ";col++)",
        "setCloneWOAsAdditionnal(clone," + std::to_string(demo::ADDED_TORUS) + ");",
        "setClonePosition(clone," + number(demo::CLONE_X0) + "+(" + number(demo::CLONE_STEP) + "*col)," +
            number(demo::CLONE_Y) + "," + number(demo::CLONE_Z0) + "+(" + number(demo::CLONE_STEP) + "*row));",
        "setCloneScaleS(clone," + number(demo::CLONE_SCALE) + ");",
        "orbit=orbit+(swing*(" + number(demo::ORBIT_SPEED) + "*TIME_DT));",
        "if (orbit>=" + number(demo::ORBIT_SWING) + ") swing=-1.0;",
        "if (orbit<=-" + number(demo::ORBIT_SWING) + ") swing=1.0;"})
    EXPECT_NE(script.find(line), std::string::npos) << line;
  // The fire, the smoke and the bolt, as demo_direct boxes them.
  auto at = [&](const CVector& p) { return number(p.x) + "," + number(p.y) + "," + number(p.z); };
  for (const std::string& line :
       {"petalsInit(" + std::to_string(demo::FIRE_SYSTEM) + "," + std::to_string(demo::PARTICLE_CAPACITY) + ");",
        "petalsInit(" + std::to_string(demo::SMOKE_SYSTEM) + "," + std::to_string(demo::PARTICLE_CAPACITY) + ");",
        "petalsSetRadius(" + std::to_string(demo::FIRE_SYSTEM) + "," + number(demo::FIRE_RADIUS) + ");",
        "petalsSetRadius(" + std::to_string(demo::SMOKE_SYSTEM) + "," + number(demo::SMOKE_RADIUS) + ");",
        "petalsAddFireLapse(" + std::to_string(demo::FIRE_SYSTEM) + "," + at(demo::FIRE_AT) + "," + at(demo::FIRE_COLOUR) + "," +
            number(demo::FIRE_LAPSE) + "," + std::to_string(demo::SLOT_SPARK) + ");",
        "petalsAddFireBlend(" + std::to_string(demo::SMOKE_SYSTEM) + "," + at(demo::SMOKE_AT) + "," + at(demo::SMOKE_COLOUR) +
            "," + number(demo::SMOKE_LAPSE) + "," + std::to_string(demo::SLOT_SPARK) + ");",
        "boltA.x=" + number(demo::BOLT_A.x) + ";", "boltA.y=" + number(demo::BOLT_A.y) + ";",
        "boltA.z=" + number(demo::BOLT_A.z) + ";", "boltB.x=" + number(demo::BOLT_B.x) + ";",
        "boltB.y=" + number(demo::BOLT_B.y) + ";", "boltB.z=" + number(demo::BOLT_B.z) + ";",
        "thunderNew(boltA,boltB," + std::to_string(demo::SLOT_BOLT) + ");"})
    EXPECT_NE(script.find(line), std::string::npos) << line;

  // The cloud layer and the grass, as demo_direct boxes them.
  EXPECT_NE(script.find("randomRAZ();\n\tpetalsCreateClouds("), std::string::npos);
  for (const std::string& line :
       {"petalsCreateClouds(" + std::to_string(demo::CLOUD_SYSTEM) + ",\"" + demo::CLOUD_MAP_NAME + "\"," +
            std::to_string(demo::SLOT_CLOUD) + "," + number(demo::CLOUD_DIM) + "," + number(demo::CLOUD_HIGH) + ");",
        "petalsCreateFurOrGrass(" + std::to_string(demo::GRASS_SYSTEM) + "," + std::to_string(demo::WORLD_FLOOR) + "," +
            std::to_string(demo::SLOT_LAWN) + "," + std::to_string(demo::SLOT_GRASS) + ");"})
    EXPECT_NE(script.find(line), std::string::npos) << line;

  // The text overlay and the key-frame clock it is timed by; the clones'
  // effect and pre-shader.
  EXPECT_EQ(d["animation.nKeys"], std::to_string(demo::OVERLAY_KEYS));
  for (const std::string& line :
       {std::string("setParam(SINGLE,0);"), std::string("addText(") + std::to_string(demo::OVERLAY_ENTRY) + ",\"" + demo::OVERLAY_TEXT + "\");",
        "setTextOffPos(" + std::to_string(demo::OVERLAY_ENTRY) + "," + number(demo::OVERLAY_REST[0]) + "," +
            number(demo::OVERLAY_REST[1]) + ");",
        "setTextAnim(" + std::to_string(demo::OVERLAY_ENTRY) + ",0,1," + number(demo::OVERLAY_FROM[0]) + "," +
            number(demo::OVERLAY_FROM[1]) + "," + number(demo::OVERLAY_REST[0]) + "," + number(demo::OVERLAY_REST[1]) +
            ");",
        "setScale(" + number(demo::OVERLAY_SCALE) + ");", "playTextAnim(" + std::to_string(demo::OVERLAY_ENTRY) + ",1);",
        "createShader(" + std::to_string(demo::CLONE_EFFECT_SLOT) + ",\"" + demo::CLONE_EFFECT_NAME + "\");",
        "setCloneShader(clone," + std::to_string(demo::CLONE_EFFECT_SLOT) + ",\"" + demo::CLONE_PRESHADER + "\");",
        "setClonePreShader(clone,\"" + std::string(demo::CLONE_PRESHADER) + "\");",
        std::string("setClonePSParam(tc,0.3+(0.1*tcol),0.9-(0.1*trow),0.35,1.0);"),
        // The torus's own contexts through the same effect, with the tint
        // demo_direct draws it in.
        "setAddedShaderContextAmbient(" + std::to_string(demo::ADDED_TORUS) + "," +
            std::to_string(demo::CLONE_EFFECT_SLOT) + ");",
        "setAddedShaderContextLightAndAmbient(" + std::to_string(demo::ADDED_TORUS) + "," +
            std::to_string(demo::CLONE_EFFECT_SLOT) + ");",
        "setAddedPSParam(" + std::to_string(demo::ADDED_TORUS) + "," + number(demo::TORUS_TINT.x) + "," +
            number(demo::TORUS_TINT.y) + "," + number(demo::TORUS_TINT.z) + ",1.0);"})
    EXPECT_NE(script.find(line), std::string::npos) << line;
  // The tint the pre-shader computes is CloneTint's.
  const CVector tint = demo::CloneTint(3 * demo::CLONE_SIDE + 5);
  EXPECT_FLOAT_EQ(tint.x, 0.3f + 0.1f * 5);
  EXPECT_FLOAT_EQ(tint.y, 0.9f - 0.1f * 3);

  // Its pictures pass pngcheck, and each wall texture averages to its hue.
  if (!qor_test::have_tool("pngcheck") || !qor_test::have_tool("convert"))
    QOR_SKIP_OR_FAIL("pngcheck or ImageMagick missing");
  EXPECT_TRUE(qor_test::run("pngcheck -q '" + dir + "'/*.png '" + kData + demo::SPLASH_NAME + "'"));
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE("wall " + std::to_string(k));
    std::string png = dir + "/tex" + std::to_string(2 + k) + ".png";
    std::string avg = qor_test::run_output("convert '" + png + "' -resize 1x1! -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:");
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(sscanf(avg.c_str(), "%d %d %d", &r, &g, &b), 3) << avg;
    const demo::Hue& h = demo::WALL_HUES[k];
    // The average is a shade of the hue: the same strongest channel.
    auto strongest = [](int x, int y, int z) { return x >= y && x >= z ? 0 : y >= z ? 1 : 2; };
    EXPECT_EQ(strongest(r, g, b), strongest(h.r, h.g, h.b)) << avg;
    EXPECT_NEAR(r * h.g, g * h.r, 0.25 * h.r * h.g + 2000) << avg;
  }
  qor_test::run("rm -rf '" + dir + "'");
}

// The embedded density map: ImageMagick decodes the package's picture to
// CloudMap's 65,536 bytes, whose only bytes above 230 are the CLOUD_SPOTS
// cells inside the window; the decoder lists the file at its size. The
// lawn's faces are the floor's cells of the lawn, on the floor's checker.
TEST(Demo, TheCloudMapAndTheLawnAreWhatTheSceneDraws) {
  auto scene = std::make_unique<QOR>();
  demo::Build(*scene);
  const QORFile* f = scene->LoadingInsideFile(demo::CLOUD_MAP_NAME);
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> map = demo::CloudMap();
  ASSERT_EQ(map.size(), 65536u);
  int bright = 0;
  for (int k = 0; k < 65536; k++) {
    if (map[size_t(k)] <= 230) continue;
    bright++;
    const int u = k % 256, v = k / 256;
    EXPECT_TRUE(u >= demo::CLOUD_WINDOW[0] && v >= demo::CLOUD_WINDOW[1] && u <= demo::CLOUD_WINDOW[2] &&
                v <= demo::CLOUD_WINDOW[3])
        << u << " " << v;
  }
  EXPECT_EQ(bright, demo::CLOUD_SPOTS);
  auto d = dump(kData + demo::PACKAGE_NAME);
  bool listed = false;
  for (int i = 0; i < std::atoi(d["files.count"].c_str()); i++)
    if (d["files." + std::to_string(i) + ".name"] == demo::CLOUD_MAP_NAME)
      listed = d["files." + std::to_string(i) + ".content.size"] == std::to_string(f->size);
  EXPECT_TRUE(listed);
  const CObject3D* floor = scene->WorldObjects[demo::WORLD_FLOOR];
  int lawn = 0;
  for (int i = 0; i < floor->nFaces; i++) lawn += floor->Faces[i].nT == demo::SLOT_LAWN;
  EXPECT_EQ(lawn, 2 * (demo::LAWN_I1 - demo::LAWN_I0 + 1) * (demo::LAWN_J1 - demo::LAWN_J0 + 1));
  const InfoTexture &a = scene->Textures[demo::SLOT_LAWN], &b = scene->Textures[floor->Faces[0].nT];  // cell (0, 0): the checker
  ASSERT_TRUE(a.pixels && b.pixels && a.width == b.width && a.height == b.height);
  EXPECT_EQ(memcmp(a.pixels, b.pixels, size_t(a.width) * size_t(a.height) * 4), 0);
  if (!qor_test::have_tool("convert")) {
    scene->Clean();
    QOR_SKIP_OR_FAIL("ImageMagick missing");
  }
  const std::string dir = scratch("clouds");
  {
    FILE* out = fopen((dir + "/clouds.png").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(f->data, 1, size_t(f->size), out);
    fclose(out);
  }
  EXPECT_TRUE(qor_test::run("convert '" + dir + "/clouds.png' -depth 8 'rgba:" + dir + "/clouds.raw'"));
  EXPECT_EQ(qor_test::read_bytes(dir + "/clouds.raw"), map);
  scene->Clean();
  qor_test::run("rm -rf '" + dir + "'");
}

// The pyramid, the prism and the torus start DROP_HEIGHT above the place
// where their lowest vertex, placed by their position and rotation, meets
// the floor; the physics drops them there.
TEST(Demo, TheFallingShapesStartAboveTheFloor) {
  auto scene = std::make_unique<QOR>();
  demo::Build(*scene);
  for (int n : {demo::ADDED_PYRAMID, demo::ADDED_PRISM, demo::ADDED_TORUS}) {
    const CObject3D* o = scene->AddedObjects[n];
    ASSERT_NE(o, nullptr) << n;
    const CMatrix m = const_cast<CObject3D*>(o)->PlacementMatrix();
    float lowest = -1e9f;  // -y is up
    for (int v = 0; v < o->nVertices; v++) lowest = std::max(lowest, (o->Vertices[v].Stok * m).y);
    EXPECT_NEAR(lowest, demo::FLOOR_Y - demo::DROP_HEIGHT, 1e-5f) << o->Name;
  }
  scene->Clean();
}

// The room's inside holds the shapes and the figure: after the links and
// boxes a load computes, each stands in the room space (the world object
// whose lights it takes) and takes the room's light in its first slot, as
// the floor does. Without the room space none would stand in any world
// object (the room's sides are flat) and the lit passes would give them no
// light of the room.
TEST(Demo, TheShapesAndTheFigureStandInTheRoomSpaceAndTakeItsLight) {
  auto scene = std::make_unique<QOR>();
  demo::Build(*scene);
  scene->CalcLinks();
  scene->Boxes(-1);
  const CObject3D* space = scene->WorldObjects[demo::WORLD_ROOM_SPACE];
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->Params[LIGHT_BLOCK_LIGHTS], 0);
  EXPECT_EQ(scene->WorldObjects[demo::WORLD_FLOOR]->Params[LIGHT_BLOCK_LIGHTS], 0);
  for (int n = 0; n < demo::ADDED_OBJECTS; n++) {
    EXPECT_EQ(scene->AddedOwner[n], demo::WORLD_ROOM_SPACE) << scene->AddedObjects[n]->Name;
    EXPECT_EQ(scene->AddedObjects[n]->Params[LIGHT_BLOCK_LIGHTS], 0) << scene->AddedObjects[n]->Name;
  }
  CObject3D* figure = scene->WorldObjects[demo::WORLD_FIGURE];
  EXPECT_EQ(scene->WO_w_added(figure->M.getTranslation()), demo::WORLD_ROOM_SPACE);
  // Its one face has no area: nothing of it is drawn.
  ASSERT_EQ(space->nFaces, 1);
  EXPECT_EQ(space->Faces[0].n0, space->Faces[0].n1);
  EXPECT_EQ(space->Faces[0].n0, space->Faces[0].n2);
  scene->Clean();
}

// The demo's script compiles as the scene loader compiles it and runs OPEN,
// LOOP and CLOSE without a diagnostic or a run-time fault (the placement
// built-ins find no scene there and answer -1).
TEST(Demo, ScriptCompilesAndRunsInTheScriptHost) {
  std::string dir = scratch("script");
  std::string path = dir + "/demo.txt";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs(demo::SCRIPT, f);
  fclose(f);
  const std::string host = std::string(QOR_BINARY_DIR) + "/tools/qorscript";
  std::string out = qor_test::run_output("'" + host + "' --frames 10 --globals speed,dir,angle '" + path + "' 2>&1; echo status=$?");
  EXPECT_NE(out.find("status=0"), std::string::npos) << out;
  // The host prints each global with its type, a float to nine digits.
  char speed[48];
  snprintf(speed, sizeof speed, "speed float %.9g", double(demo::TURN_SPEED));
  EXPECT_NE(out.find(speed), std::string::npos) << out;
  remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
