/*
 * Compares both pairs before looking at characters, so a mismatch is reported ahead of a bad
 * character; the first failure decides the text.
 */
#include "MsgBodies.h"

std::string CheckWorkstationPasswords(std::u16string_view password, std::u16string_view confirm,
                                      std::u16string_view extraPassword, std::u16string_view extraConfirm)
{
    if (password != confirm) return "Password error";
    if (extraPassword != extraConfirm) return "ExtraPwd error";
    for (char16_t c : password)
        if (c > 127) return "Password contains incorrect char";
    return {};
}
