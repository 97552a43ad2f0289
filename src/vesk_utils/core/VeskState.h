// The utility object's own fields: settings of the host program's run.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

class VeskState {
public:
    // Full path of the host program's file; its folder becomes fPath().
    explicit VeskState(const std::u16string& programFile);
    virtual ~VeskState() = default;

    // Folder of the host program, ending with a separator (8-bit text, system code page).
    const std::string& fPath() const { return prg_path; }

protected:
    std::u16string c_verion = u"1.0";
    std::u16string c_sirketNo, c_sirketid, c_donemNo, c_donemYil, c_lokasyon;
    std::u16string c_HxH;  // the system's millisecond tick count at construction, in decimal
    std::int32_t c_portNo = 8091;
    std::u16string c_dosyaadi = u"radar.xml";
    std::u16string c_datapath, c_yedekpath;
    bool c_fakebool = false;
    std::string prg_path;
    std::int32_t c_bfiyat_kurus = 0;
    std::int32_t c_mali_donem = 0;
};

// Milliseconds since an arbitrary start, as an unsigned 32-bit tick count (wraps like the system's).
std::uint32_t TickCount();

}  // namespace vesk
