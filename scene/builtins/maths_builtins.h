#pragma once
// Quaternion, vector and matrix arithmetic on script variables, the placed
// position and rotation of added objects and the clone frame (maths.cpp).
// Results are written into the first argument in place.
#include <cstdint>

#include "script/compiler/program.h"

// Binds the rows of maths.cpp; called by SpatialBuiltinsInstall.
void MathsBuiltinsInstall();

// Quaternions: arguments of the wrong kind write nothing and answer 0; a
// result that would not be finite (division by 0, the zero quaternion
// normalised or inverted) writes nothing and answers -1.
int32_t script_quat_id(Variable* v);
int32_t script_quat_add(Variable* v);
int32_t script_quat_sub(Variable* v);
int32_t script_quat_div(Variable* v);
int32_t script_quat_mul_vect_float(Variable* v);
int32_t script_quat_normalise(Variable* v);
float script_quat_norme(Variable* v);
float script_quat_dot(Variable* v);
int32_t script_quat_conjugate(Variable* v);
int32_t script_quat_inverse(Variable* v);
int32_t script_quat_axis_angle(Variable* v);
int32_t script_quat_from_eulers(Variable* v);
int32_t script_quat_from_eulers_deg(Variable* v);
int32_t script_eulers_quat(Variable* v);
int32_t script_eulers_quat_deg(Variable* v);
int32_t script_quat_matrix(Variable* v);
int32_t script_matrix_quat(Variable* v);
int32_t script_quat_slerp(Variable* v);

// Vectors: the zero vector is left as it is by the normalisers (-1, 0.0).
float script_dot(Variable* v);
float script_norme(Variable* v);
int32_t script_normalise(Variable* v);
float script_normalise_ret(Variable* v);
int32_t script_base1(Variable* v);
int32_t script_base2(Variable* v);

// Matrices: a singular matrix is left as it is and the row answers -1.
int32_t script_invmatrix(Variable* v);
int32_t script_inv3x3matrix(Variable* v);
int32_t script_transposematrix(Variable* v);

// Added objects (-1 for a number outside the table) and the clone frame.
int32_t script_get_positionadded(Variable* v);
int32_t script_get_rotationadded(Variable* v);
int32_t script_get_position(Variable* v);
int32_t script_get_rotation(Variable* v);
int32_t script_get_matrix(Variable* v);

// The render API's view, projection and viewport matrices as script
// matrices, and the current surface's width and height.
int32_t script_getviewmatrix(Variable* v);
int32_t script_getprojmatrix(Variable* v);
int32_t script_getviewportmatrix(Variable* v);
int32_t script_get_screen_x(Variable* v);
int32_t script_get_screen_y(Variable* v);
// The per-frame placement of ActualScene (-1 without a scene).
int32_t script_frame(Variable* v);
