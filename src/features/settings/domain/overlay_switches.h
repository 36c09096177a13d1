#pragma once

// Which parts of the evidence sidebar are drawn: the one record of the seven switches, carried
// from the settings through a recording's snapshot into the burn-in.
struct OverlaySwitches {
    bool tracking = false;
    bool dateTime = false;
    bool weight = false;
    bool evidenceBar = false;
    bool shopName = false;
    bool station = false;
    bool order = false;

    // True when any switch asks for drawn content; the evidence bar alone draws nothing.
    bool anyContent() const {
        return tracking || dateTime || weight || shopName || station || order;
    }

    friend bool operator==(const OverlaySwitches&, const OverlaySwitches&) = default;
};
