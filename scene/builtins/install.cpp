// The registry rows of this library's built-ins, bound at start.
#include "scene/builtins/anim_rows.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/effects_builtins.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/images.h"
#include "scene/builtins/media_slots.h"
#include "scene/builtins/recognition/modelling_rows.h"
#include "scene/builtins/object_modelling.h"
#include "scene/builtins/text_rows.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/scene_effect_rows.h"
#include "scene/builtins/secondary_builtins.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/builtins/spatial_builtins.h"
#include "scene/procedural_table.h"
#include "script/runtime/registry.h"

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"renderDrawShadowMapping", as_int<script_render_draw_shadow_mapping>},
    {"renderDrawShadowMappingInterior", as_int<script_render_draw_shadow_mapping_interior>},
    {"renderDrawShadowMappingDynamic", as_int<script_render_draw_shadow_mapping_dynamic>},
    {"setShadersMethod", as_int<script_render_draw_shadow_mapping>},
    {"setShadows", as_int<script_set_shadows>},
    {"shadowsFourtyVerticalAngulus", as_int<script_shadows_fourty_vertical_angulus>},
    {"setShadowsInteriorPenumbra", as_int<script_set_shadows_interior_penumbra>},
    {"activateFourtyProbe", as_int<script_activate_fourty_probe>},
    {"setVarsLights", as_int<script_set_vars_lights>},
    {"drawLight", as_int<script_draw_lighting>},
    {"drawLightWithRange", as_int<script_draw_lighting_range>},
    {"drawSpotLight", as_int<script_draw_spot_lighting>},
    {"drawSpotLightWithRange", as_int<script_draw_spot_lighting_range>},
    {"drawSpotMap", as_int<script_draw_spot_map>},
    {"drawSpotMapWithRange", as_int<script_draw_spot_map_range>},
    {"getBSPDayLight", as_int<script_test_bspdaylight>},
    {"getBSPLight", as_int<script_test_bsplight>},
    {"metaballReset", as_int<script_reset_metaball>},
    {"metaballAdd", as_int<script_add_metaball>},
    {"metaballSub", as_int<script_sub_metaball>},
    {"metaballAddV", as_int<script_add_metaballv>},
    {"metaballSubV", as_int<script_sub_metaballv>},
    {"metaballAddTube", as_int<script_add_metaball_tube>},
    {"metaballSubTube", as_int<script_sub_metaball_tube>},
    {"metaballCalculate", as_int<script_calculate_metaball>},
    {"metaballUploadAdded", as_int<script_upload_metaball>},
    {"metaballGradiant", as_int<script_gradiant_metaball>},
    {"metaballDraw", as_int<script_draw_metaball>},
    {"metaballDrawEnvmap", as_int<script_draw_metaball_env>},
    {"metaballFree", as_int<script_free_metaball>},
    {"executeQOR", as_int<script_execute_qor>},
    {"cmpExecuteQOR", as_int<script_cmp_execute_qor>},
    {"getNameQOR", as_int<script_get_name_qor>},
    {"getNamePreviousQOR", as_int<script_get_name_previous_qor>},
    {"stopQOR", as_int<script_stop_qor>},
    {"debugQOR", as_int<script_stop_qor>},
    {"stopModule", as_int<script_stop_module>},
    {"isBaseQOR", as_int<script_is_base_qor>},
    {"activateAnimation", as_int<script_activate_anim>},
    {"getSecondarySurfaceWidth", as_int<script_get_secondary_surface_width>},
    {"getSecondarySurfaceHeight", as_int<script_get_secondary_surface_height>},
    {"setupSecondarySurface", as_int<script_setup_secondary_surface>},
    {"Compress", as_int<script_compress>},
    {"Uncompress", as_int<script_uncompress>},
    {"restoreSecondarySurfaces", as_int<script_restore_secondary_surfaces>},
    {"setExecuteQOR", as_int<script_set_execute_qor>},
    {"setObjectPosition", as_int<script_set_object_position>},
    {"setObjectRotation", as_int<script_set_object_rotation>},
    {"setObjectAddedPosition", as_int<script_set_object_added_position>},
    {"setObjectAddedRotation", as_int<script_set_object_added_rotation>},
    {"setObjectAddedToAdded", as_int<script_set_object_added_position_added>},
    {"setObjectAddedStartPosition", as_int<script_set_object_added_start_position>},
    {"setObjectStartPosition", as_int<script_set_object_start_position>},
    {"setXYZ", as_int<script_set_object_xyz>},
    {"setRXYZ", as_int<script_set_object_Rxyz>},
    {"setAddedXYZ", as_int<script_set_Added_xyz>},
    {"setAddedRXYZ", as_int<script_set_Added_Rxyz>},
    {"setWorldVectorXYZ", as_int<script_move_object_xyz>},
    {"setWorldVectorRXYZ", as_int<script_move_object_rxyz>},
    {"setAddedVectorXYZ", as_int<script_move_added_xyz>},
    {"setAddedVectorRXYZ", as_int<script_move_added_rxyz>},
    {"getWorldXYZ", as_int<script_get_object_xyz>},
    {"getWorldRXYZ", as_int<script_get_object_rxyz>},
    {"getAddedXYZ", as_int<script_get_added_xyz>},
    {"getAddedRXYZ", as_int<script_get_added_rxyz>},
    {"setWorldMatrix", as_int<script_set_world_M>},
    {"setAddedMatrix", as_int<script_set_added_M>},
    {"setAddedMatrices", as_int<script_set_matrices>},
    {"getWorldMatrix", as_int<script_get_wld_matrices>},
    {"getAddedMatrix", as_int<script_get_add_matrices>},
    {"getWorldOrientationMatrix", as_int<script_get_wld_or_matrices>},
    {"getAddedOrientationMatrix", as_int<script_get_add_or_matrices>},
    {"getWorldMatrixXYZ", as_int<script_get_world_M_coo>},
    {"getAddedMatrixXYZ", as_int<script_get_added_M_coo>},
    {"getWorldMatrixRXYZ", as_int<script_get_world_M_rot>},
    {"getAddedMatrixRXYZ", as_int<script_get_added_M_rot>},
    {"toggleAddedMatrices", as_int<script_toggle_matrices>},
    {"setObjectText", as_int<script_set_object_text>},
    {"setObjectAddedText", as_int<script_set_object_added_text>},
    {"fileWriteClonesData", as_int<script_file_write_clones_data>},
    {"fileReadClonesData", as_int<script_file_read_clones_data>},
    {"qorLoadHeader", as_int<script_qor_load_header>},
    {"qorLoadHeaderFullPath", as_int<script_qor_load_header_full_path>},
    {"setWorldBones", as_int<script_set_world_bones>},
    {"setWorldBonesTwo", as_int<script_set_world_bones_two>},
    {"setAlterationBones", as_int<script_set_alteration_bones>},
    {"setWorldBonesScale", as_int<script_set_world_bones_pivot_scale>},
    {"setWorldBonesEulers", as_int<script_set_world_bones_pivot_eulers>},
    {"addWorldBonesEulers", as_int<script_add_world_bones_pivot_eulers>},
    {"getWorldBonesEulers", as_int<script_get_world_bones_pivot_eulers>},
    {"setWorldBonesTranslate", as_int<script_set_world_bones_pivot_trans>},
    {"addWorldBonesTranslate", as_int<script_add_world_bones_pivot_trans>},
    {"getWorldBonesTranslate", as_int<script_get_world_bones_pivot_trans>},
    {"getWOTreeIndexBoneByName", as_int<script_world_get_numbone_by_name>},
    {"getWOTreeNBNode", as_int<script_WOtree2>},
    {"getWOTreeNodePivot", as_int<script_WOtree3>},
    {"getWOTreeNodeNBNext", as_int<script_WOtree4>},
    {"getWOTreeNodeIDNext", as_int<script_WOtree5>},
    {"setupWalkBiped", as_int<script_set_anim_biped_walk>},
    {"setupWalkQuadriped", as_int<script_set_anim_quadriped_walk>},
    {"setupRunQuadriped", as_int<script_set_anim_quadriped_run>},
    {"setupRunBiped", as_int<script_set_anim_biped_run>},
    {"setupJumpBiped", as_int<script_set_anim_biped_jump>},
    {"getXYZPivotBonesTree", as_int<script_get_xyz_bones>},
    {"getLocalXYZPivotBonesTree", as_int<script_get_local_xyz_bones>},
    {"getEulersPivotBonesTree", as_int<script_get_rxyz_bones>},
    {"getLocalEulersPivotBonesTree", as_int<script_get_local_rxyz_bones>},
    {"getLocalApplyXYZPivotBonesTree", as_int<script_get_local_apply_xyz_bones>},
    {"getLocalApplyEulersPivotBonesTree", as_int<script_get_local_apply_rxyz_bones>},
    {"getPositionPivotBonesObjTree", as_int<script_get_xyz_bones_tree>},
    {"getRotationEulersPivotBonesObjTree", as_int<script_get_local_orientation_eulers_bones>},
    {"setWOTreeRandom", as_int<script_wo_tree_random>},
    {"setWOTreeReset", as_int<script_wo_tree_zero>},
    {"setWOTreeResetEulersOnly", as_int<script_wo_tree_zero_eulers>},
    {"setWOTreeGetNodePosition", as_int<script_wo_tree_getpos>},
    {"setWOTreeInverseCinematic", as_int<script_wo_tree_invcine>},
    {"setWOTreeConvertToEulers", as_int<script_wo_tree_cnv>},
    {"setWOTreeNodeEulers", as_int<script_wo_tree_node>},
    {"setWOTreeNodeEulersV", as_int<script_wo_tree_node_set>},
    {"getWOTreeNodeEulersV", as_int<script_wo_tree_node_get>},
    {"setWOTreeStoreKey", as_int<script_wo_tree_store>},
    {"setWOTreeReadKey", as_int<script_wo_tree_read>},
    {"createSurfaceAdded", as_int<script_create_surface>},
    {"setScriptAdded", as_int<script_set_script_added>},
    {"getNbLine", as_int<script_get_nb_lines>},
    {"setLine", as_int<script_set_line>},
    {"gotoLabel", as_int<script_goto_label>},
    {"testStringScript", as_int<script_test_string_added_script>},
    {"resetConditions", as_int<script_reset_conditions>},
    {"addCondition", as_int<script_add_condition>},
    {"resetActions", as_int<script_reset_actions>},
    {"addAction", as_int<script_add_action>},
    {"testCase", as_int<script_test_case>},
    {"testInit", as_int<script_test_init>},
    {"testStringCondition", as_int<script_test_string_condition>},
    {"testStringAction", as_int<script_test_string_action>},
    {"getStringsActionCondition", as_int<script_test_strings_actioncondition>},
    {"testString", as_int<script_test_string>},
    {"strClean", as_int<script_str_clean>},
    {"GenScriptClean", as_int<script_panel_genscriptclean>},
    {"GenScriptAdd", as_int<script_panel_genscriptaddop>},
    {"GenScriptDo", as_int<script_panel_genscriptdo2>},
    {"SceneClean", as_int<script_sceneclean>},
    {"secondarySceneAddedSleep", as_int<script_secondary_added_sleep>},
    {"secondarySceneAddedPack", as_int<script_secondary_added_pack>},
    {"secondarySceneAddedAwake", as_int<script_secondary_added_awake>},
    {"secondarySceneWorldSleep", as_int<script_secondary_world_sleep>},
    {"secondarySceneWorldPack", as_int<script_secondary_world_pack>},
    {"secondarySceneWorldAwake", as_int<script_secondary_world_awake>},
    {"AddedSleep", as_int<script_added_sleep>},
    {"AddedPack", as_int<script_added_pack>},
    {"AddedAwake", as_int<script_added_awake>},
    {"WorldSleep", as_int<script_world_sleep>},
    {"WorldPack", as_int<script_world_pack>},
    {"WorldAwake", as_int<script_world_awake>},
    {"waitWorks", as_int<script_wait_works>},
    {"secondarySceneWaitingByDefaultInMetastase", as_int<script_secondary_waiting_by_default>},
    {"resetMethods", as_int<script_reset_methods>},
    {"toggleMethods", as_int<script_toggle_methods>},
    {"toggleWorldMethods", as_int<script_toggle_world_methods>},
    {"toggleCloneMethods", as_int<script_toggle_clone_methods>},
    {"registerMethod", as_int<script_register_added_method>},
    {"registerAddedMethod", as_int<script_register_added_method>},
    {"registerWorldMethod", as_int<script_register_world_method>},
    {"registerCloneMethod", as_int<script_register_clone_method>},
    {"objectTypeMethod", as_int<script_object_type_method>},
    {"addedGetReferentQOR", as_int<script_added_get_referent_qor>},
    {"addedGetReferentName", as_int<script_added_get_referent_name>},
    {"addedChangeReferent", as_int<script_added_change_referent>},
    {"addedChangeReferentFunc", as_int<script_added_change_referent_func>},
    {"addedUploadReferent", as_int<script_added_upload_referent>},
    {"addedUploadReferentFunc", as_int<script_added_upload_referent_func>},
    {"cleanReferents", as_int<script_clean_referents>},
    {"replaceReferentbyBox", as_int<script_replace_referent_by_box>},
    {"replaceReferentbyCylinder", as_int<script_replace_referent_by_cylinder>},
    {"calcBoxes", as_int<script_calc_boxes>},
};

constexpr FloatRow kFloatRows[] = {
    {"metaballPotential", as_float<script_potentiel_metaball>},
    {"getDistanceToGroundBonesTree", as_float<script_get_local_distance_to_ground_bones>},
    {"getHorizontalRadiusBonesTree", as_float<script_get_local_radius_bones>},
    {"getX", as_float<script_get_object_x>},     {"getY", as_float<script_get_object_y>},
    {"getZ", as_float<script_get_object_z>},     {"getRX", as_float<script_get_object_rx>},
    {"getRY", as_float<script_get_object_ry>},   {"getRZ", as_float<script_get_object_rz>},
    {"getAddX", as_float<script_get_added_x>},   {"getAddY", as_float<script_get_added_y>},
    {"getAddZ", as_float<script_get_added_z>},   {"getAddRX", as_float<script_get_added_rx>},
    {"getAddRY", as_float<script_get_added_ry>}, {"getAddRZ", as_float<script_get_added_rz>},
};

}  // namespace

void ScriptBuiltinsInstall() {
  EditToolboxInstall();
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
  SecondaryBuiltinsInstall();
  SceneManagerBuiltinsInstall();
  ParticleBuiltinsInstall();
  TexturePixelBuiltinsInstall();
  BoltBuiltinsInstall();
  ObjectClonesInstall();
  ObjectNamesInstall();
  ObjectTogglesInstall();
  RenderStatesInstall();
  CameraRowsInstall();
  ViewQueriesInstall();
  ContainmentInstall();
  DrawHookBuiltinsInstall();
  DrawObjectsBuiltinsInstall();
  LightBuiltinsInstall();
  WaterBuiltinsInstall();
  RenderSettingsBuiltinsInstall();
  RenderTargetBuiltinsInstall();
  ShadowRowsInstall();
  GlowBuiltinsInstall();
  DrawTreeBuiltinsInstall();
  SpatialBuiltinsInstall();
  GridFillBuiltinsInstall();
  RouteBuiltinsInstall();
  TriangulationBuiltinsInstall();
  PatternBuiltinsInstall();
  StrokeBuiltinsInstall();
  CurrentObjectRowsInstall();
  ShapeBuiltinsInstall();
  EffectBuiltinsInstall();
  ShaderParamBuiltinsInstall();
  ShaderContextBuiltinsInstall();
  ViewMatrixBuiltinsInstall();
  ImmediateBuiltinsInstall();
  QuadBuiltinsInstall();
  ExposureBuiltinsInstall();
  FsrQuadBuiltinsInstall();
  AnimationRowsInstall();
  ImageBuiltinsInstall();
  VideoBuiltinsInstall();
  GifBuiltinsInstall();
  TextureDetailBuiltinsInstall();
  FontBuiltinsInstall();
  TextOverlayBuiltinsInstall();
  Text3DBuiltinsInstall();
  QuickballBuiltinsInstall();
  SpriteBuiltinsInstall();
  RibbonBuiltinsInstall();
  CloudGrassBuiltinsInstall();
  FieldGridBuiltinsInstall();
  ProbeBuiltinsInstall();
  ObjectHeightBuiltinsInstall();
  SceneLevelBuiltinsInstall();
  // Implicit surfaces compile their fields against the formula table.
  ProceduralTableInstall();
}
