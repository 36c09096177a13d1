#pragma once

#include "features/record/domain/evidence_overlay_request.h"
#include "features/record/domain/overlay_geometry.h"
#include "features/record/domain/overlay_text_fit.h"
#include "features/record/domain/sidebar_layout.h"
#include "features/record/domain/weight_timeline.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The font arguments of the text filters ("fontfile='...'" or "font='Sans'"). thai is needed for
// the returned-product row and for every value that holds Thai letters (see needsThaiFace).
struct OverlayFonts {
    QString regular;
    QString bold;
    QString symbol;
    QString thai;
};

// One row of the evidence sidebar.
struct SidebarRow {
    QString label;
    std::optional<QString> value;
    // A one-character symbol.
    QString icon;
    bool isLiveWeight = false;
    bool isFinalWeight = false;
    bool isHighlighted = false;
    // Drawn as it is (an ffmpeg expansion), not escaped.
    bool isRawValue = false;
};

enum class WeightCommandFile { unused, used };

inline const QString kReturnedProductText = QStringLiteral("รับคืนสินค้า");
inline const QString kWeightCommandFilter = QStringLiteral("sendcmd=f='weights.cmd'");

// True when anything drawn needs the Thai face: the returned-product mark, or a shop, station,
// order or tracking text that holds Thai letters (the Latin faces have none).
bool needsThaiFace(const EvidenceOverlayRequest& request);

// "dd/MM/yyyy".
QString formatOverlayDate(const QDateTime& time);

// Makes ffmpeg print the start time plus each frame's time as local "HH:MM:SS".
QString overlayClockExpression(const QDateTime& startedAt);

// The rows of the sidebar in drawing order; the live-weight row, when present, is last.
std::vector<SidebarRow> sidebarRows(const EvidenceOverlayRequest& request,
                                    const QString& finalWeightText);

// The filters of the burn, in order, ending with "format=yuv420p". Every text is measured with
// `measure` in the face its font argument names and kept inside its box; with a logo the product
// word stands clear of it.
QStringList buildOverlayFilters(const EvidenceOverlayRequest& request,
                                const OverlayGeometry& geometry, const OverlayFonts& fonts,
                                const OverlayTextMeasure& measure, OverlayLogo logo,
                                const LiveWeightTexts& weights, WeightCommandFile commandFile);

// The same filters without the command file: the live-weight text stays at the final weight.
QStringList staticFallbackFilters(const QStringList& filters, const LiveWeightTexts& weights);

// The two-input graph that lays the logo (second input) over the top left of the sidebar; its
// output is labelled [v].
QString logoFilterGraph(const QStringList& filters, const OverlayGeometry& geometry);

// ffmpeg's arguments for one burn: with a logo a two-input graph, else the plain filter list.
QStringList burnInArguments(const QString& inputPath, const QStringList& filters,
                            const std::optional<QString>& logoPath, const OverlayGeometry& geometry,
                            const QString& outputPath);
