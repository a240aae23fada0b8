/* The key-media kit QXSOFT32: a software key medium kept in one key file.
 *
 * Every export returns 0 on success or one of the kit codes below, except
 * where a prototype says otherwise. The ordinal of each export is given in
 * its comment; ordinals 1, 2, 10, 11 and 20 are the five operations that the
 * key-media interface library forwards to the transmission.
 *
 * Typical use:
 *   const uint32_t* media = get_media_struct_addr(2);
 *   uint32_t h;
 *   qx_on(&h, media, "/home/user/.config/quendaloft/kvt.dat");
 *   qx_logon(h, "password");  ...  qx_logoff(h);  qx_off(h);
 */
#ifndef QND_KEYMEDIA_QXSOFT32_H
#define QND_KEYMEDIA_QXSOFT32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kit result codes. */
#define QX_OK 0u
#define QX_E_NOT_OFFERED 0xA001u
/* change_int_param returns this for parameter 10 after it has already stored the new value. */
#define QX_E_NOT_SUPPORTED 0xA002u
#define QX_E_SUD_BUFFER_SMALL 0xA003u
#define QX_E_BAD_FILE_ARG 0xA004u
#define QX_E_NOT_FORMATTED 0xA005u
#define QX_E_NO_KEYS 0xA006u
#define QX_E_NOT_EMPTY 0xA007u
#define QX_E_BAD_MEDIA 0xA008u
/* Returned without recording a last error when an integer number is not in the defaults table, or
   when a string number is not 2, 14 or 40..64. */
#define QX_E_BAD_PARAM_INDEX 0xA009u
#define QX_E_BAD_SIGNATURE 0xA012u
#define QX_E_BAD_PASSWORD 0xA013u
#define QX_E_LOCKED 0xA014u
#define QX_E_KEY_SIZE 0xA015u
/* Range failures go through fail, which records the function name, the offending text and a
   message along with this code. */
#define QX_E_PARAM_RANGE 0xA016u
#define QX_E_DIGEST_TYPE 0xA017u
#define QX_E_DATA_TOO_LONG 0xA018u
#define QX_E_NOT_LOGGED_ON 0xA019u
/* Raised while parsing the user-details record. The detail passed to fail is the 1-based number of
   the field that broke the tag, length or bounds check. */
#define QX_E_BAD_FORMAT 0xA020u
#define QX_E_CIPHER_MODE 0xA021u
#define QX_E_FILE_NOT_IN_DIR 0xA023u
#define QX_E_ESCAPE 0xA026u
#define QX_E_BAD_ARGUMENT 0xA027u
/* Used when the private-key record cannot be unwrapped or does not match the published public key,
   and when the special-user-data protection byte is above 2. The key file path is recorded as
   extra text. */
#define QX_E_KEY_FILE 0xA028u
#define QX_E_CLEAR_FAILED 0xA032u
#define QX_E_UNAVAILABLE 0xA033u
/* Signals that a public-key or user-details record would not fit its fixed record size. */
#define QX_E_INTERNAL_RANGE 0xA035u
#define QX_E_NO_DIR_ROOM 0xA036u
#define QX_E_CHANGE_KEYS_UNFORMATTED 0xA040u
#define QX_E_DIR_EXISTS 0xA042u
#define QX_E_DIR_NOT_FOUND 0xA043u
#define QX_E_EXPIRED 0xA044u
#define QX_E_FILE_EXISTS 0xA045u
#define QX_E_CERT_KEY 0xA047u
#define QX_E_MEDIA_NOT_OPEN 0xA048u
#define QX_E_BAD_CERTIFICATE 0xA052u

/* The kit's calendar date; year counted from 1900, month 1..12. */
typedef struct qx_date {
    /* On the medium a date is six single bytes (year, month, day, hour, minute, second), so each
       field is cut to its low byte when written. */
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month;
    /* With 1900 as the base, the one-byte stored form reaches at most year 2155. */
    int32_t year;
} qx_date;

/* An RSA public key: big-endian modulus (the first modulus_length bytes of
 * the array) and exponent. The exponent area may run on past the four bytes
 * declared here when a caller's key has a longer exponent. */
typedef struct rsa_public_key {
    /* Stored as a 16-bit length. It is bounded by the kit's maximum modulus and by the 136-byte
       public-key record, which must hold both length fields, the modulus and the exponent. */
    uint32_t modulus_length;
    uint8_t modulus[128];
    /* read_public_key and write_public_key accept at most four exponent bytes. A 128-byte modulus
       with a 4-byte exponent fills the 136-byte record exactly. */
    uint32_t exponent_length;
    uint8_t exponent[4];
} rsa_public_key;

typedef struct user_details {
    /* Stored with up to 32 characters. A 32-character ID is read back with no terminating zero,
       because the array has no spare byte. */
    char user_id[32];
    char user_name[32];
    /* Written and read as exactly 8 bytes; any other recorded length is a format error. */
    uint8_t key_id[8];  /* the last 8 bytes of the modulus */
    /* Recorded as a 16-bit value, so a size above 65535 does not survive a write followed by a
       read. */
    uint32_t key_size;  /* bytes; 0 = no keys */
    qx_date created;
} user_details;

typedef struct public_key_record {
    rsa_public_key key;
    char user_id[32];
    qx_date created;
} public_key_record;

typedef struct certificate {
    /* Written up to its first zero byte or 32 bytes, and read back as the raw 32 bytes. */
    char certifier_id[32];
    /* Written as 16 bits and clamped to 128, the size of signature, when read. */
    uint32_t signature_length;
    /* Stored in a single byte of the certificate record. */
    uint32_t certificate_type; /* 1 or 2 */
    /* All 128 bytes are stored and read, whatever signature_length says. */
    uint8_t signature[128];
    /* Kept as six bytes at offset 163 of the certificate record. */
    qx_date issued;
} certificate;

typedef struct sud_file_info {
    uint32_t write_needs_password;
    uint32_t read_needs_password;
    uint32_t max_size;
} sud_file_info;

typedef struct file_info {
    uint16_t access;
    uint16_t size;
} file_info;

typedef struct dir_info {
    uint32_t type;
    uint32_t files;
} dir_info;

typedef struct dir_tab_info {
    uint32_t max_dirs;
    uint32_t dirs;
    uint32_t dirs_without_code;
    uint32_t dirs_with_code;
} dir_tab_info;

typedef struct qx_version {
    uint32_t major;
    uint32_t minor;
    char date[12];
} qx_version;

typedef struct qx_handle_info {
    uint32_t in_use;
    int32_t open_count;
    char key_file_path[64];
} qx_handle_info;

/* The user-interface callback: (handle, event, data, value). */
typedef uint32_t (*qx_callback_fn)(uint32_t handle, uint32_t event, void* data, uint32_t value);

/* 1 */ uint32_t qx_on(uint32_t* handle_out, const uint32_t* media, const char* key_file_path);
/* 2 */ uint32_t qx_off(uint32_t h);
/* 3 */ uint32_t qx_format(uint32_t h);
/* 4 */ uint32_t qx_generate(uint32_t h, user_details* user, const uint8_t* special_user_data,
                             uint32_t special_user_data_length, const char* new_password,
                             const char* current_password, const void* random, public_key_record* out);
/* 5 */ uint32_t qx_get_user_data(uint32_t h, user_details* out);
/* 6 */ uint32_t qx_update_user_data(uint32_t h, user_details* in, const char* password);
/* 7 */ uint32_t qx_get_special_user_data(uint32_t h, uint8_t* buffer, int32_t* length, const char* password);
/* 8 */ uint32_t qx_update_special_user_data(uint32_t h, const uint8_t* data, uint32_t length, const char* password);
/* 9 */ uint32_t qx_get_public_key(uint32_t h, rsa_public_key* out);
/* 10 */ uint32_t qx_RSA_decrypt(uint32_t h, const uint8_t* in, uint8_t* out, const char* password);
/* 11 */ uint32_t qx_RSA_encrypt(uint32_t h, const uint8_t* in, uint8_t* out, const rsa_public_key* key);
/* 12 */ uint32_t qx_sign(uint32_t h, const uint8_t* data, uint32_t data_length, uint8_t* signature_out,
                          const char* password, int32_t mode);
/* 13 */ uint32_t qx_verify_signature(uint32_t h, const uint8_t* signature, const rsa_public_key* key,
                                      const uint8_t* data, int32_t data_length, uint16_t mode, qx_date* stamp_out);
/* 14 */ uint32_t qx_change_password(uint32_t h, const char* old_password, const char* new_password);
/* 15 */ uint32_t qx_logon(uint32_t h, const char* password);
/* 16 */ uint32_t qx_logoff(uint32_t h);
/* 17 */ uint32_t qx_get_media_type(uint32_t h, uint32_t* out);
/* 18 */ uint32_t qx_is_media_empty(uint32_t h);
/* 19 */ uint32_t qx_is_media_formatted(uint32_t h);
/* 20 */ uint32_t qx_get_random(uint32_t h, uint8_t* buffer, uint32_t length);
/* 21 */ uint32_t qx_get_time(uint32_t h, qx_date* out);
/* 22 */ uint32_t qx_change_def_str_param(uint32_t h, uint32_t index, const char* value);
/* 23 */ uint32_t qx_change_def_int_param(uint32_t h, uint32_t index, int32_t value);
/* 24 */ uint32_t qx_get_def_str_param(uint32_t h, uint32_t index, char* out);
/* 25 */ uint32_t qx_get_def_int_param(uint32_t h, uint32_t index, uint32_t* out);
/* 26 */ uint32_t DllMain(void* module, uint32_t reason, void* reserved);
/* 27 */ const uint32_t* get_media_struct_addr(int32_t media_type);
/* 30 */ void qx_date_to_time_t(uint32_t* seconds_out, const qx_date* date);
/* 31 */ void time_t_to_qx_date(uint32_t seconds, qx_date* out);
/* 32 */ uint32_t qx_is_media_available(uint32_t h);
/* 33 */ uint32_t qx_is_logged_on(uint32_t h);
/* 34 */ uint32_t DefaultCallback(uint32_t handle, uint32_t event, void* data, uint32_t value);
/* 35 */ void InternalCallback(uint32_t value);
/* 36 */ void qx_get_last_error(uint32_t h, uint32_t* detail, char function[32], char extra[56], char message[128]);
/* 37 */ uint32_t qx_remaining_pwd_attempts(uint32_t h, uint32_t* out);
/* 38 */ uint32_t qx_change_RSA_keys(uint32_t h, int32_t key_size, const char* password, const void* random,
                                     public_key_record* out);
/* 39 */ uint32_t qx_zin68_to_qx(uint32_t a, uint32_t b);
/* 41 */ uint32_t qx_create_app_dir(uint32_t h, const char* name);
/* 42 */ uint32_t qx_create_sup_app_dir(uint32_t h, const char* name, const uint8_t supervisor_code[8]);
/* 43 */ uint32_t qx_create_file(uint32_t h, const char* dir_name, int32_t file_number, int32_t size,
                                 uint32_t attributes, uint32_t access);
/* 44 */ uint32_t qx_write_file(uint32_t h, const char* dir_name, int32_t file_number, uint32_t offset,
                                uint32_t length, const uint8_t* data);
/* 45 */ uint32_t qx_read_file(uint32_t h, const char* dir_name, int32_t file_number, uint32_t offset,
                               uint32_t length, uint8_t* out);
/* 46 */ uint32_t qx_supervisor_logon(uint32_t h, const char* dir_name, const uint8_t supervisor_code[8]);
/* 47 */ uint32_t qx_supervisor_logoff(uint32_t h, const char* dir_name);
/* 48 */ uint32_t qx_is_sup_logon(uint32_t h, const char* dir_name);
/* 49 */ uint32_t qx_list_app_dirs(uint32_t h, char names[][8], int32_t* count);
/* 50 */ uint32_t qx_get_file_info(uint32_t h, const char* dir_name, int32_t file_number, file_info* out);
/* 51 */ uint32_t qx_get_password_expiration(uint32_t h, uint32_t* validity_days, qx_date* expires,
                                             uint32_t* force_change);
/* 52 */ uint32_t qx_set_password_expiration(uint32_t h, const char* password, uint32_t validity_days,
                                             uint32_t force_change);
/* 53 */ uint32_t qx_certify_other(uint32_t h, const char* user_ids, const rsa_public_key* other,
                                   uint32_t certificate_type, certificate* out);
/* 54 */ uint32_t qx_get_certificate(uint32_t h, certificate* out);
/* 55 */ uint32_t qx_put_certificate(uint32_t h, const certificate* in);
/* 56 */ uint32_t qx_set_pwd_force_change(uint32_t h, const char* password, uint32_t flag);
/* 57 */ uint32_t qx_set_min_pass_len(uint32_t h, uint32_t length, const char* password);
/* 58 */ uint32_t qx_get_min_pass_len(uint32_t h, uint32_t* out);
/* 59 */ uint32_t qx_sud_file_info(uint32_t h, sud_file_info* out);
/* 60 */ uint32_t qx_get_handle_info(uint32_t h, qx_handle_info* out);
/* 61 */ uint32_t qx_get_media_version(uint32_t h, uint32_t* out);
/* 62 */ uint32_t qx_set_reuse_code(uint32_t h, uint32_t a, uint32_t b);
/* 63 */ uint32_t qx_change_reuse_code(uint32_t h, const char* code, uint32_t a, uint32_t b, uint32_t c);
/* 64 */ uint32_t qx_clear_key_media(uint32_t h, const char* code, uint32_t flags);
/* 65 */ uint32_t qx_get_dir_info(uint32_t h, const char* dir_name, dir_info* out);
/* 66 */ uint32_t qx_get_dir_tab_info(uint32_t h, dir_tab_info* out);
/* 67 */ uint32_t qx_alloc_app_dirs(uint32_t h, uint32_t count, uint32_t flags);
/* 68 */ uint32_t qx_get_app_media_info(uint32_t h, uint32_t a, uint32_t b);
/* 69 */ uint32_t qx_verify_certificate(uint32_t h, const char* user_ids, const rsa_public_key* subject,
                                        const certificate* cert, const rsa_public_key* certifier);
/* 70 */ uint32_t qx_get_lib_version(qx_version* out);
/* 71 */ qx_callback_fn qx_set_callback(qx_callback_fn callback);

#ifdef __cplusplus
}
#endif

#endif
