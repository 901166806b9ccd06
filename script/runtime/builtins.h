#pragma once
// The native functions of the runtime's built-ins, reached by scripts
// through their registry rows. Each takes the first of its argument records
// (one per declared parameter, in prototype order).
#include <cstdint>

#include "script/compiler/program.h"

// ---- random numbers ----
int32_t script_rand(Variable* v);
int32_t script_randsign(Variable* v);
float script_floatrand(Variable* v);
float script_floatrand2(Variable* v);
float script_floatrand3(Variable* v);
int32_t script_ofs_rand(Variable* v);
int32_t script_raz_rand(Variable* v);
int32_t script_getrandom(Variable* v);
int32_t script_texture_rand(Variable* v);
int32_t script_reset_rand(Variable* v);
int32_t script_shake_rand(Variable* v);
int32_t script_get_prime_rand_texture1(Variable* v);
int32_t script_get_prime_rand_texture2(Variable* v);

// ---- platform queries, benchmark, maths and switches ----
int32_t script_get_macosx(Variable* v);
int32_t script_get_win32(Variable* v);
int32_t script_get_linux(Variable* v);
int32_t script_get_os(Variable* v);
int32_t script_is_web(Variable* v);
int32_t script_get_gles(Variable* v);
int32_t script_get_recentmodible(Variable* v);
int32_t script_set_highp(Variable* v);
int32_t script_is_editor(Variable* v);
int32_t script_get_gflops(Variable* v);
float script_acos(Variable* v);
float script_asin(Variable* v);
float script_atan(Variable* v);
float script_atan2(Variable* v);
int32_t script_modi(Variable* v);
float script_fmodun(Variable* v);
int32_t script_setanimdt(Variable* v);
float script_getanimdt(Variable* v);
int32_t script_toggle_restart(Variable* v);
int32_t script_setclip(Variable* v);
int32_t script_setstringclip(Variable* v);
int32_t script_addstringclip(Variable* v);
int32_t script_addstringclipln(Variable* v);
int32_t script_toggleclip(Variable* v);

// ---- input, stop and structure copies ----
int32_t script_stop_anim(Variable* v);
int32_t script_mouse_center(Variable* v);
int32_t script_x_mouse(Variable* v);
int32_t script_y_mouse(Variable* v);
int32_t script_has_gamepad(Variable* v);
int32_t script_x_virtual(Variable* v);
int32_t script_y_virtual(Variable* v);
int32_t script_x_render(Variable* v);
int32_t script_y_render(Variable* v);
int32_t script_fix_mouse(Variable* v);
int32_t script_test_mouse(Variable* v);
int32_t script_move_struct(Variable* v);
int32_t script_move_struct_ptr(Variable* v);

// ---- program reset and deletion (the calling program) ----
int32_t script_reinit(Variable* v);
int32_t script_cleanup_funcs(Variable* v);
int32_t script_cleanup_mainfuncs(Variable* v);
int32_t script_cleanup_var(Variable* v);
int32_t script_delete_func(Variable* v);
// ---- text basics and number formatting ----
int32_t script_str_add_char(Variable* v);
int32_t script_strset(Variable* v);
int32_t script_sprintfs(Variable* v);
int32_t script_str_copy_offset(Variable* v);
int32_t script_strcompare(Variable* v);
int32_t script_strcompareofs(Variable* v);
int32_t script_strarraycompare(Variable* v);
int32_t script_strchar(Variable* v);
int32_t script_str_char_string(Variable* v, Program* p);
int32_t script_down_char(Variable* v);
int32_t script_up_char(Variable* v);
int32_t script_set_str_int(Variable* v);
int32_t script_set_str_eng_int(Variable* v);
int32_t script_set_str_float(Variable* v);
int32_t script_set_str_eng_float(Variable* v);
int32_t script_add_str_int(Variable* v);
int32_t script_add_str_eng_int(Variable* v);
int32_t script_sprintfd(Variable* v);
int32_t script_sprintff(Variable* v);
int32_t script_scan_int(Variable* v);
float script_scan_float(Variable* v);
int32_t script_retrieve_int(Variable* v);
float script_retrieve_float(Variable* v);
int32_t script_strscan(Variable* v);

// ---- arrays of texts in slots ----
int32_t script_str_get_num(Variable* v, Program* p);
int32_t script_get_num(Variable* v);
int32_t script_str_cmp_string(Variable* v, Program* p);
int32_t script_cmp_string(Variable* v);
int32_t script_str_get_string(Variable* v, Program* p);
int32_t script_get_string(Variable* v);
int32_t script_get_2_strings(Variable* v);
int32_t script_get_3_strings(Variable* v);
int32_t script_get_4_strings(Variable* v);
int32_t script_str_set_string(Variable* v, Program* p);
int32_t script_set_string(Variable* v);
int32_t script_str_last_string(Variable* v, Program* p);
int32_t script_last_string(Variable* v);
int32_t script_str_set_formatted_string(Variable* v, Program* p);
int32_t script_str_set_formatted_string_char(Variable* v, Program* p);

// ---- text parsing and expression evaluation ----
int32_t script_leftspacechar(Variable* v, Program* p);
int32_t script_rightspacechar(Variable* v, Program* p);
int32_t script_str_clean_string(Variable* v, Program* p);
int32_t script_clean_string(Variable* v);
int32_t script_parentheses(Variable* v, Program* p);
int32_t script_strparentheses(Variable* v);
int32_t script_brackets(Variable* v, Program* p);
int32_t script_strbrackets(Variable* v);
int32_t script_bracketsoffset(Variable* v, Program* p);
int32_t script_strbracketsoffset(Variable* v);
int32_t script_guillemets(Variable* v, Program* p);
int32_t script_strguillemets(Variable* v);
int32_t script_strparenthesesbool(Variable* v);
int32_t script_strmatchingntervals(Variable* v);
int32_t script_dissociate(Variable* v, Program* p);
int32_t script_strdissociate(Variable* v);
int32_t script_dissociatenoprth(Variable* v, Program* p);
int32_t script_dissociatenostring(Variable* v, Program* p);
int32_t script_dissociatecomma(Variable* v, Program* p);
int32_t script_strdissociatecomma(Variable* v);
int32_t script_eval_int_string(Variable* v);
int32_t script_eval_bool_string(Variable* v);
int32_t script_eval_bool_string_basic(Variable* v);
float script_eval_float_string(Variable* v);

// ---- dictionary trees ----
int32_t script_init_dico(Variable* v);
int32_t script_init_array_dico(Variable* v);
int32_t script_set_mot_dico(Variable* v);
int32_t script_get_mot_dico(Variable* v);
int32_t script_get_mot_dico_ofs(Variable* v);
int32_t script_get_string_dico(Variable* v);
int32_t script_get_trunc_mot_dico_ofs(Variable* v);

// ---- numeric search, sort and shuffle; player switches ----
int32_t script_in_int_array(Variable* v, Program* p);
int32_t script_in_float_array(Variable* v, Program* p);
int32_t script_in_float_approx_array(Variable* v, Program* p);
int32_t script_array_shake(Variable* v);
int32_t script_array_max_sort(Variable* v);
int32_t script_array_min_sort(Variable* v);
int32_t script_set_param(Variable* v);

// ---- memory blocks of named variables ----
int32_t script_memadd(Variable* v, Program* p);
int32_t script_memsub(Variable* v, Program* p);
int32_t script_memmul(Variable* v, Program* p);
int32_t script_memcopy(Variable* v, Program* p);
int32_t script_memcopyofs(Variable* v, Program* p);
int32_t script_memzero(Variable* v, Program* p);
int32_t script_memset(Variable* v, Program* p);
int32_t script_memmove(Variable* v);
int32_t script_nextline(Variable* v);

// ---- variable handles and typed copies ----
int32_t script_get_ptr(Variable* v);
int32_t script_get_fn_ptr(Variable* v);
int32_t script_get_fn_number(Variable* v);
int32_t script_set_memory_vi(Variable* v);
int32_t script_set_memory_vf(Variable* v);
int32_t script_set_memory_vgi(Variable* v);
int32_t script_set_memory_vgf(Variable* v);
int32_t script_copy_memory_vi(Variable* v);
int32_t script_copy_memory_vf(Variable* v);
int32_t script_copy_memory_vgi(Variable* v);
int32_t script_copy_memory_vgf(Variable* v);
int32_t script_set_memory_i(Variable* v);
int32_t script_set_memory_f(Variable* v);
int32_t script_copy_memory(Variable* v);
int32_t script_set_depth_env(Variable* v);

// ---- script linked lists ----
int32_t script_alloc_linked_list_array(Variable* v);
int32_t script_free_linked_list_array(Variable* v);
int32_t script_clear_linked_list_array(Variable* v);
int32_t script_add_linked_list_array(Variable* v);
int32_t script_get_linked_list_array(Variable* v);
int32_t script_getpos_linked_list_array(Variable* v);
int32_t script_del_linked_list_array(Variable* v);
int32_t script_delndx_linked_list_array(Variable* v);
int32_t script_len_linked_list_array(Variable* v);
int32_t script_dump_linked_list_array(Variable* v);
int32_t script_dump_linked_list_array_p(Variable* v);
int32_t script_dump_linked_list_array2(Variable* v);
int32_t script_dump_linked_list_array2_p(Variable* v);

// Operations of the text unit that no row binds: length; the first n bytes
// of a text; two text prefixes joined; comparison; pattern search.
int32_t script_strlen(Variable* v);
int32_t script_concat(Variable* v);
int32_t script_stradd(Variable* v);
int32_t script_strcmp(Variable* v);
int32_t script_match(Variable* v);

// ---- saved script state ----
int32_t script_file_write_machine_state(Variable* v);
int32_t script_file_read_machine_state(Variable* v);
int32_t script_file_write_machine_state_ex(Variable* v);
int32_t script_file_read_machine_state_ex(Variable* v);
int32_t script_file_write_machine_state_zlib(Variable* v);
int32_t script_file_read_machine_state_zlib(Variable* v);
int32_t script_file_write_machine_state_zlib_except(Variable* v);
int32_t script_file_read_machine_state_zlib_except(Variable* v);
int32_t script_mem_write_machine_state_zlib(Variable* v);
int32_t script_mem_read_machine_state_zlib(Variable* v);
int32_t script_mem_write_machine_state_zlib_except(Variable* v);
int32_t script_mem_read_machine_state_zlib_except(Variable* v);
int32_t script_memory_machine_state(Variable* v);
int32_t script_log_machine_state(Variable* v);
int32_t script_log_script(Variable* v);

// ---- linked-list files ----
int32_t script_file_write_linked_lists(Variable* v);
int32_t script_file_read_linked_lists(Variable* v);

// ---- paths and folders (script_paths.h resolves every name) ----
int32_t script_set_current_path(Variable* v);
int32_t script_getdir(Variable* v);
int32_t script_chdir(Variable* v);
int32_t script_mkdir(Variable* v);
int32_t script_get_data_dir(Variable* v);
int32_t script_temporary_filename(Variable* v);
int32_t script_filename_extension(Variable* v);
int32_t script_filename_relative(Variable* v);
int32_t script_get_directory_from_path(Variable* v);
int32_t script_get_file_from_path(Variable* v);
int32_t script_copy_file(Variable* v);
int32_t script_import_file(Variable* v);
int32_t script_listdir_string(Variable* v, Program* p);
int32_t script_is_a_file(Variable* v);
int32_t script_free_obsolete_data_texture(Variable* v);

// ---- file handles and file built-ins (warpfile.h) ----
int32_t script_file_open(Variable* v);
int32_t script_file_open_path(Variable* v);
int32_t script_file_open_temporary(Variable* v);
int32_t script_file_exists(Variable* v);
int32_t script_temporary_file_exists(Variable* v);
int32_t script_full_path_file_exist(Variable* v);
int32_t script_file_temporary(Variable* v);
int32_t script_inside_add_file(Variable* v);
int32_t script_file_read_text(Variable* v);
int32_t script_file_close(Variable* v);
int32_t script_file_read(Variable* v);
int32_t script_file_write(Variable* v);
int32_t script_file_gets(Variable* v);
int32_t script_file_puts(Variable* v);
int32_t script_file_scan(Variable* v);
int32_t script_block_read(Variable* v);
int32_t script_block_write(Variable* v);
int32_t script_file_seek(Variable* v);
int32_t script_file_size(Variable* v);

// ---- text console (console.h) ----
int32_t script_init_console(Variable* v);
int32_t script_clear_console(Variable* v);
int32_t script_color_console(Variable* v);
int32_t script_bgcolor_console(Variable* v);
int32_t script_alpha_console(Variable* v);
int32_t script_locate_console(Variable* v);
int32_t script_location_x_console(Variable* v);
int32_t script_location_y_console(Variable* v);
int32_t script_coord_x_console(Variable* v);
int32_t script_coord_y_console(Variable* v);
int32_t script_print_console(Variable* v);
int32_t script_print_console_char(Variable* v);
int32_t script_scroll_console(Variable* v);
int32_t script_scroll_console2(Variable* v);
int32_t script_scroll_consolex(Variable* v);
int32_t script_scroll_consolex2(Variable* v);
int32_t script_fullscrollup_console(Variable* v);
int32_t script_fullscrolldown_console(Variable* v);
int32_t script_edit(Variable* v);
int32_t script_win_console(Variable* v);
int32_t script_gettext_console(Variable* v, Program* p);
int32_t script_gettextspace_console(Variable* v, Program* p);
int32_t script_getspaceleft_console(Variable* v);
int32_t script_getspaceright_console(Variable* v);
int32_t script_charfeed_console(Variable* v);
int32_t script_linefeed_console(Variable* v, Program* p);
int32_t script_getcolor_console(Variable* v);

// ---- script threads (script_threads.h) ----
int32_t script_create_thread(Variable* v);
int32_t script_create_thread_ms(Variable* v);
int32_t script_stop_thread(Variable* v);
int32_t script_thread_join(Variable* v);
int32_t script_nb_thread(Variable* v);

// ---- run-time compilation ----
int32_t script_compile_code(Variable* v);
int32_t script_execute_func(Variable* v);
float script_execute_func_float(Variable* v);
int32_t script_execute_code(Variable* v);
float script_execute_code_float(Variable* v);
int32_t script_code_error(Variable* v);

// ---- repetition driver, alpha-beta search, logging, variable numbers ----
int32_t script_fn_void_rec(Variable* v);
int32_t script_register_rec_function(Variable* v);
int32_t script_rec_call(Variable* v);
int32_t script_register_alphabeta_functions(Variable* v);
int32_t script_alphabeta_call(Variable* v);  // max held to 0..64
int32_t script_logstrX(Variable* v);
int32_t script_logstr(Variable* v);
int32_t script_logstri(Variable* v);
int32_t script_logstrf(Variable* v);
int32_t script_fn_log(Variable* v);
int32_t script_fn_logi(Variable* v);
int32_t script_fn_logi8(Variable* v);
int32_t script_get_var_ptr(Variable* v);
int32_t script_get_varg_ptr(Variable* v);
