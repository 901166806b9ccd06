// Literal texts that scripts tune between translations: the sharpness of the
// FSR sharpening pass and the height of the bump sampling intrinsic.
#include <cmath>
#include <cstdio>

#include "render/shader/vertexprogram.h"

char valueFSRRCASSample[32] = "0.0025f";
char value_bumpy_str[32] = "0.2";
int STRICTSHADER = 0;
char RIF[8] = "r31";
char RIFTMP[8] = "r30";
char RIFTMP2[8] = "r29";

namespace {

// Values outside this range would not fit the 32-byte texts.
constexpr float TUNABLE_LIMIT = 1.0e9f;

void set_literal(char (&text)[32], float x, const char* fallback, const char* format) {
  if (x > 555.0f || std::isnan(x)) {
    snprintf(text, sizeof text, "%s", fallback);
    return;
  }
  if (x < -TUNABLE_LIMIT) x = -TUNABLE_LIMIT;
  if (x > TUNABLE_LIMIT) x = TUNABLE_LIMIT;
  snprintf(text, sizeof text, format, static_cast<double>(x));
}

}  // namespace

void FSRCASSampleSharp(float x) { set_literal(valueFSRRCASSample, x, "0.0025f", "%3.8ff"); }
void SampleBumpy(float x) { set_literal(value_bumpy_str, x, "0.2", "%3.8f"); }
