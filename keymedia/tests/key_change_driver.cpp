// Changes the password of a key file, for the fault tests:
//   key_change_driver <key file> <old password> <new password>
// exit 0 when changed, 1 when the kit refused or failed.
#include "keymedia/qxsoft32.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    uint32_t h = 0;
    uint32_t rc = qx_on(&h, get_media_struct_addr(2), argv[1]);
    if (rc == 0) rc = qx_change_password(h, argv[2], argv[3]);
    qx_off(h);
    return rc == 0 ? 0 : 1;
}
