// The kit's exports by ordinal, as the key-media interface numbers them.
#include "platform/loader.hpp"

// Pairs each export's ordinal with its exported name, using the same numbers marked on the
// prototypes in qxsoft32.h. The numbers run from 1 to 71, with 28, 29 and 40 left out. The closing
// {0, nullptr} pair names no export. DllMain, DefaultCallback and InternalCallback sit in the
// table like any other export, so resolving by ordinal reaches them at 26, 34 and 35. Renumbering
// an entry here puts it out of step with the numbering in the header.
QND_ORDINAL_TABLE(
    {1, "qx_on"}, {2, "qx_off"}, {3, "qx_format"}, {4, "qx_generate"}, {5, "qx_get_user_data"},
    {6, "qx_update_user_data"}, {7, "qx_get_special_user_data"}, {8, "qx_update_special_user_data"},
    {9, "qx_get_public_key"}, {10, "qx_RSA_decrypt"}, {11, "qx_RSA_encrypt"}, {12, "qx_sign"},
    {13, "qx_verify_signature"}, {14, "qx_change_password"}, {15, "qx_logon"}, {16, "qx_logoff"},
    {17, "qx_get_media_type"}, {18, "qx_is_media_empty"}, {19, "qx_is_media_formatted"},
    {20, "qx_get_random"}, {21, "qx_get_time"}, {22, "qx_change_def_str_param"},
    {23, "qx_change_def_int_param"}, {24, "qx_get_def_str_param"}, {25, "qx_get_def_int_param"},
    {26, "DllMain"}, {27, "get_media_struct_addr"}, {30, "qx_date_to_time_t"}, {31, "time_t_to_qx_date"},
    {32, "qx_is_media_available"}, {33, "qx_is_logged_on"}, {34, "DefaultCallback"},
    {35, "InternalCallback"}, {36, "qx_get_last_error"}, {37, "qx_remaining_pwd_attempts"},
    {38, "qx_change_RSA_keys"}, {39, "qx_zin68_to_qx"}, {41, "qx_create_app_dir"},
    {42, "qx_create_sup_app_dir"}, {43, "qx_create_file"}, {44, "qx_write_file"}, {45, "qx_read_file"},
    {46, "qx_supervisor_logon"}, {47, "qx_supervisor_logoff"}, {48, "qx_is_sup_logon"},
    {49, "qx_list_app_dirs"}, {50, "qx_get_file_info"}, {51, "qx_get_password_expiration"},
    {52, "qx_set_password_expiration"}, {53, "qx_certify_other"}, {54, "qx_get_certificate"},
    {55, "qx_put_certificate"}, {56, "qx_set_pwd_force_change"}, {57, "qx_set_min_pass_len"},
    {58, "qx_get_min_pass_len"}, {59, "qx_sud_file_info"}, {60, "qx_get_handle_info"},
    {61, "qx_get_media_version"}, {62, "qx_set_reuse_code"}, {63, "qx_change_reuse_code"},
    {64, "qx_clear_key_media"}, {65, "qx_get_dir_info"}, {66, "qx_get_dir_tab_info"},
    {67, "qx_alloc_app_dirs"}, {68, "qx_get_app_media_info"}, {69, "qx_verify_certificate"},
    {70, "qx_get_lib_version"}, {71, "qx_set_callback"}, {0, nullptr}
)
