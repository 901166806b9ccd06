#pragma once
// Built-ins for the objects of the scene that built-ins act on
// (ActualScene): placement, matrices and object texts. Each native takes
// the first of its argument records, one per declared parameter.
//
// Object numbers come from scripts: a number outside the table's count, or
// one whose slot holds no mesh, makes every built-in here answer -1 (-1.0
// for the float getters) and change nothing.
#include <cstdint>
#include <string>

#include "script/compiler/program.h"

// Binds the built-ins of this library to their registry rows. Runs at
// start, before the first script is compiled; running it again is harmless.
void ScriptBuiltinsInstall();
// The scene-wide drawing hooks' rows (draw_hooks.cpp), bound by it.
void DrawHookBuiltinsInstall();
// Script-driven drawing of objects (draw_objects.cpp).
void DrawObjectsBuiltinsInstall();
// Lights, colours, camera and view rows (lights.cpp).
void LightBuiltinsInstall();
// Water, reflection and day-light settings (water.cpp).
void WaterBuiltinsInstall();
// Distances, visible lights, stereo and clear rows (render_settings.cpp).
void RenderSettingsBuiltinsInstall();
// Methods, reflections and segment rows of scene rendering (render_targets.cpp).
void RenderTargetBuiltinsInstall();
// Shadow, mirror-plane and projection rows (shadow_rows.cpp).
void ShadowRowsInstall();
// Glow settings and on-demand glow images (glow_fx.cpp).
void GlowBuiltinsInstall();
// Bone-tree posing of the drawn tree and the CPU morph (draw_trees.cpp).
void DrawTreeBuiltinsInstall();

// Copies world object n (kind 0) or added object n (kind 1) of the primary
// scene to the system clipboard: 0 when the clipboard got the text, -1 when
// the copy stopped. The editor tools install their copy (CopySelected);
// worldCopyToClipboard and addedCopyToClipboard hand it every number (one
// naming no object copies a text without an object) and answer 0, also
// when the copy stopped or none is installed.
extern int (*CopySelectedHook)(int kind, int n);

// The object texts that setObjectText and setObjectAddedText keep are the
// scene's str_objects and str_objects_added (scene/scene_run.h), freed at
// each compilation of the scene script.

// ---- shadows (shadows.cpp): the technique switches and setShadows ----
int32_t script_render_draw_shadow_mapping(Variable* v);
int32_t script_render_draw_shadow_mapping_interior(Variable* v);
int32_t script_render_draw_shadow_mapping_dynamic(Variable* v);
int32_t script_set_shadows(Variable* v);
// 1 when the scene's sun tree lights the point, 0 in its shadow or without
// a sun tree.
int32_t script_test_bspdaylight(Variable* v);
// -1 for a light outside the render API's lights; 1 when light nl's tree
// lights the point or the light has no tree, 0 in its shadow.
int32_t script_test_bsplight(Variable* v);
// The shadow maps' settings: the turn of a light's four maps about the
// vertical (degrees), a light's soft penumbra factor (-1 for a light past
// the table), and the lights' own pair of the maps' depth offsets.
int32_t script_shadows_fourty_vertical_angulus(Variable* v);
int32_t script_set_shadows_interior_penumbra(Variable* v);
int32_t script_activate_fourty_probe(Variable* v);
int32_t script_set_vars_lights(Variable* v);
// drawLight, drawLightWithRange, drawSpotLight(WithRange), drawSpotMap(WithRange).
int32_t script_draw_lighting(Variable* v);
int32_t script_draw_lighting_range(Variable* v);
int32_t script_draw_spot_lighting(Variable* v);
int32_t script_draw_spot_lighting_range(Variable* v);
int32_t script_draw_spot_map(Variable* v);
int32_t script_draw_spot_map_range(Variable* v);

// ---- setters that rebuild the matrix ----
int32_t script_set_object_position(Variable* v);
int32_t script_set_object_rotation(Variable* v);
int32_t script_set_object_added_position(Variable* v);
int32_t script_set_object_added_rotation(Variable* v);
int32_t script_set_object_added_position_added(Variable* v);
int32_t script_set_object_added_start_position(Variable* v);

// ---- setters of the fields only ----
int32_t script_set_object_start_position(Variable* v);
int32_t script_set_object_xyz(Variable* v);
int32_t script_set_object_Rxyz(Variable* v);
int32_t script_set_Added_xyz(Variable* v);
int32_t script_set_Added_Rxyz(Variable* v);
int32_t script_move_object_xyz(Variable* v);
int32_t script_move_object_rxyz(Variable* v);
int32_t script_move_added_xyz(Variable* v);
int32_t script_move_added_rxyz(Variable* v);

// ---- getters ----
float script_get_object_x(Variable* v);
float script_get_object_y(Variable* v);
float script_get_object_z(Variable* v);
float script_get_object_rx(Variable* v);
float script_get_object_ry(Variable* v);
float script_get_object_rz(Variable* v);
float script_get_added_x(Variable* v);
float script_get_added_y(Variable* v);
float script_get_added_z(Variable* v);
float script_get_added_rx(Variable* v);
float script_get_added_ry(Variable* v);
float script_get_added_rz(Variable* v);
int32_t script_get_object_xyz(Variable* v);
int32_t script_get_object_rxyz(Variable* v);
int32_t script_get_added_xyz(Variable* v);
int32_t script_get_added_rxyz(Variable* v);

// ---- matrices ----
int32_t script_set_world_M(Variable* v);
int32_t script_set_added_M(Variable* v);
int32_t script_set_matrices(Variable* v);
int32_t script_get_wld_matrices(Variable* v);
int32_t script_get_world_M(Variable* v);
int32_t script_get_add_matrices(Variable* v);
int32_t script_get_added_M(Variable* v);
int32_t script_get_wld_or_matrices(Variable* v);
int32_t script_get_add_or_matrices(Variable* v);
int32_t script_get_world_M_coo(Variable* v);
int32_t script_get_added_M_coo(Variable* v);
int32_t script_get_world_M_rot(Variable* v);
int32_t script_get_added_M_rot(Variable* v);
int32_t script_toggle_matrices(Variable* v);

// ---- texts ----
int32_t script_set_object_text(Variable* v);
int32_t script_set_object_added_text(Variable* v);

// ---- clone-data files and the scene header peek ----
int32_t script_file_write_clones_data(Variable* v);
int32_t script_file_read_clones_data(Variable* v);
int32_t script_qor_load_header(Variable* v);
int32_t script_qor_load_header_full_path(Variable* v);

// ---- scene chaining and small built-ins ----
int32_t script_execute_qor(Variable* v);
int32_t script_cmp_execute_qor(Variable* v);
int32_t script_get_name_qor(Variable* v);
int32_t script_get_name_previous_qor(Variable* v);
int32_t script_stop_qor(Variable* v);
int32_t script_stop_module(Variable* v);
int32_t script_is_base_qor(Variable* v);
int32_t script_activate_anim(Variable* v);
int32_t script_get_secondary_surface_width(Variable* v);
int32_t script_get_secondary_surface_height(Variable* v);
int32_t script_setup_secondary_surface(Variable* v);
int32_t script_compress(Variable* v);
int32_t script_uncompress(Variable* v);
int32_t script_restore_secondary_surfaces(Variable* v);
int32_t script_set_execute_qor(Variable* v);
// The start size of each secondary surface, which restoreSecondarySurfaces
// puts back; the player records it once the video is set up.
constexpr int SECONDARY_SURFACES = 24;  // the render API's secondary surfaces
extern int32_t ResizeWidthHeightSecondarySurfaceBase[SECONDARY_SURFACES][2];
void RecordSecondarySurfaceDefaults();

// ---- bone trees of world objects ----
int32_t script_set_world_bones(Variable* v);
int32_t script_set_world_bones_two(Variable* v);
int32_t script_set_alteration_bones(Variable* v);
int32_t script_set_world_bones_pivot_scale(Variable* v);
int32_t script_set_world_bones_pivot_eulers(Variable* v);
int32_t script_add_world_bones_pivot_eulers(Variable* v);
int32_t script_get_world_bones_pivot_eulers(Variable* v);
int32_t script_set_world_bones_pivot_trans(Variable* v);
int32_t script_add_world_bones_pivot_trans(Variable* v);
int32_t script_get_world_bones_pivot_trans(Variable* v);
int32_t script_world_get_numbone_by_name(Variable* v);
int32_t script_WOtree2(Variable* v);  // node count
int32_t script_WOtree3(Variable* v);  // posed pivot of a node
int32_t script_WOtree4(Variable* v);  // child count of a node
int32_t script_WOtree5(Variable* v);  // id of a node's child

// ---- gaits, joint measures, inverse kinematics and node edits (bones_pose.cpp) ----
int32_t script_set_anim_biped_walk(Variable* v);
int32_t script_set_anim_quadriped_walk(Variable* v);
int32_t script_set_anim_quadriped_run(Variable* v);
int32_t script_set_anim_biped_run(Variable* v);
int32_t script_set_anim_biped_jump(Variable* v);
int32_t script_get_xyz_bones(Variable* v);
int32_t script_get_local_xyz_bones(Variable* v);
int32_t script_get_rxyz_bones(Variable* v);
int32_t script_get_local_rxyz_bones(Variable* v);
int32_t script_get_local_apply_xyz_bones(Variable* v);
int32_t script_get_local_apply_rxyz_bones(Variable* v);
int32_t script_get_xyz_bones_tree(Variable* v);
int32_t script_get_local_orientation_eulers_bones(Variable* v);
int32_t script_wo_tree_random(Variable* v);
int32_t script_wo_tree_zero(Variable* v);
int32_t script_wo_tree_zero_eulers(Variable* v);
int32_t script_wo_tree_getpos(Variable* v);
int32_t script_wo_tree_invcine(Variable* v);
int32_t script_wo_tree_cnv(Variable* v);
int32_t script_wo_tree_node(Variable* v);
int32_t script_wo_tree_node_set(Variable* v);
int32_t script_wo_tree_node_get(Variable* v);
int32_t script_wo_tree_store(Variable* v);
int32_t script_wo_tree_read(Variable* v);
float script_get_local_distance_to_ground_bones(Variable* v);
float script_get_local_radius_bones(Variable* v);

// ---- implicit surfaces (surfaces.cpp) ----
// An added object from a field expression; -1 when it does not compile,
// the step gives too many cells or add is outside the table.
int32_t script_create_surface(Variable* v);

// ---- metaballs (the process-wide META, scene/builtins/metaballs.cpp) ----
// META's drawing buffer, null while it holds no faces.
class CVertexBuffer;
CVertexBuffer* MetaballVertexBuffer();
// Points outside the working region (CentreENV, squared radius RadiusENV)
// are dropped with 0; a full ball or tube table answers -1.
int32_t script_reset_metaball(Variable* v);
int32_t script_add_metaball(Variable* v);
int32_t script_sub_metaball(Variable* v);
int32_t script_add_metaballv(Variable* v);
int32_t script_sub_metaballv(Variable* v);
int32_t script_add_metaball_tube(Variable* v);
int32_t script_sub_metaball_tube(Variable* v);
int32_t script_calculate_metaball(Variable* v);
int32_t script_upload_metaball(Variable* v);
float script_potentiel_metaball(Variable* v);
int32_t script_gradiant_metaball(Variable* v);
int32_t script_draw_metaball(Variable* v);
int32_t script_draw_metaball_env(Variable* v);
int32_t script_free_metaball(Variable* v);

// ---- rule texts of added objects (rule_texts.cpp) ----
int32_t script_set_script_added(Variable* v);
int32_t script_get_nb_lines(Variable* v);
int32_t script_set_line(Variable* v);
int32_t script_goto_label(Variable* v);
int32_t script_test_string_added_script(Variable* v);
int32_t script_reset_conditions(Variable* v);
int32_t script_add_condition(Variable* v);  // -1 for a 33rd
int32_t script_reset_actions(Variable* v);
int32_t script_add_action(Variable* v);     // -1 for a 33rd
int32_t script_test_case(Variable* v);
int32_t script_test_init(Variable* v);
int32_t script_test_string_condition(Variable* v);
int32_t script_test_string_action(Variable* v);
int32_t script_test_strings_actioncondition(Variable* v);
int32_t script_test_string(Variable* v);
int32_t script_str_clean(Variable* v);
// Selection, current line and both word tables back to the start (tests).
void ScriptRuleTextsReset();

// The edit batch and scene clean rows (GenScriptClean, GenScriptAdd,
// GenScriptDo, SceneClean): scene/edit/edit_command.h.

// ---- sleep, pack and wake of objects (sleep.cpp) ----
int32_t script_secondary_added_sleep(Variable* v);
int32_t script_secondary_added_pack(Variable* v);
int32_t script_secondary_added_awake(Variable* v);
int32_t script_secondary_world_sleep(Variable* v);
int32_t script_secondary_world_pack(Variable* v);
int32_t script_secondary_world_awake(Variable* v);
int32_t script_added_sleep(Variable* v);
int32_t script_added_pack(Variable* v);
int32_t script_added_awake(Variable* v);
int32_t script_world_sleep(Variable* v);
int32_t script_world_pack(Variable* v);
int32_t script_world_awake(Variable* v);
int32_t script_wait_works(Variable* v);
int32_t script_secondary_waiting_by_default(Variable* v);

// ---- script methods of objects and clones (methods.cpp) ----
int32_t script_reset_methods(Variable* v);
int32_t script_toggle_methods(Variable* v);
int32_t script_toggle_world_methods(Variable* v);
int32_t script_toggle_clone_methods(Variable* v);
int32_t script_register_added_method(Variable* v);
int32_t script_register_world_method(Variable* v);
int32_t script_register_clone_method(Variable* v);
int32_t script_object_type_method(Variable* v);

// ---- referent texts of added objects (referents.cpp) ----
// 1 and the name copied (cut at the text's capacity) when found, 0 when
// not (or the object has no attribute text), -1 for a number outside the
// current scene.
int32_t script_added_get_referent_qor(Variable* v);
int32_t script_added_get_referent_name(Variable* v);
// Rewrite the object's attribute text and reread it; -1 for a bad number.
int32_t script_added_change_referent(Variable* v);
int32_t script_added_change_referent_func(Variable* v);
// A new placeholder carrying a referent text: its number, -1 when the
// current scene holds 8,192 added objects already.
int32_t script_added_upload_referent(Variable* v);
int32_t script_added_upload_referent_func(Variable* v);
int32_t script_clean_referents(Variable* v);
// A placeholder replaced by a box or cylinder of its referent's size; 0 and
// nothing changed without an open, resolved referent.
int32_t script_replace_referent_by_box(Variable* v);
int32_t script_replace_referent_by_cylinder(Variable* v);
int32_t script_calc_boxes(Variable* v);
// The referent text; shader null for the form without SHADER.
std::string ReferentText(const char* qor, const char* ref, const char* shader, float scale);
