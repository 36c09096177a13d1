#include "features/record/domain/overlay_filter_graph.h"

#include "features/record/domain/overlay_text_escaping.h"

#include <algorithm>

namespace {

bool containsThai(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; });
}

const QString kHighlightTextOnBar = QStringLiteral("0x111111");
const QString kHighlightTextOnPicture = QStringLiteral("0xFFD85A");
const QString kFinalWeightColour = QStringLiteral("0x75F4A6");
const QString kIconColour = QStringLiteral("0xD7EAFB");
const QString kLabelColour = QStringLiteral("0x8ECBF2");

QString fraction(double value) {
    return QString::number(value, 'f', 3);
}

QString number(std::int64_t value) {
    return QString::number(value);
}

QString orDash(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

// Horizontal positions inside the sidebar, as parts of its width.
struct SidebarColumns {
    std::int64_t boxX;
    std::int64_t boxWidth;
    std::int64_t iconX;
    std::int64_t textX;
};

SidebarColumns sidebarColumns(std::int64_t sidebarWidth) {
    const auto sw = static_cast<double>(sidebarWidth);
    return {roundHalfAwayFromZero(0.075 * sw), roundHalfAwayFromZero(0.85 * sw),
            roundHalfAwayFromZero(0.105 * sw), roundHalfAwayFromZero(0.255 * sw)};
}

void appendStaticRow(QStringList& filters, const SidebarRow& row, double y, bool withBar,
                     const SidebarColumns& columns, const OverlayFonts& fonts) {
    if (withBar) {
        const QString box =
            QStringLiteral("drawbox=x=%1:y=ih*%2:w=%3:h=ih*0.076")
                .arg(number(columns.boxX), fraction(y - 0.014), number(columns.boxWidth));
        if (row.isHighlighted) {
            filters << box + QStringLiteral(":color=0xF5C542@0.98:t=fill");
        } else {
            filters << box + QStringLiteral(":color=0x142634@0.98:t=fill")
                    << box + QStringLiteral(":color=0x284356@0.95:t=1");
        }
    }

    const QString highlightText = withBar ? kHighlightTextOnBar : kHighlightTextOnPicture;
    const QString iconColour = row.isHighlighted   ? highlightText
                               : row.isFinalWeight ? kFinalWeightColour
                                                   : kIconColour;
    const QString labelColour = row.isHighlighted ? highlightText : kLabelColour;

    filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=h*0.024:fontcolor=%5")
                   .arg(fonts.symbol, escapeDrawText(row.icon), number(columns.iconX),
                        fraction(y + 0.008), iconColour);
    filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=h*0.0115:fontcolor=%5")
                   .arg(fonts.regular, escapeDrawText(row.label), number(columns.textX),
                        fraction(y), labelColour);

    const QString valueY = fraction(y + 0.026);
    if (row.isHighlighted) {
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=h*0.0165:fontcolor="
                                  "%5:borderw=%6:bordercolor=black@0.60")
                       .arg(fonts.thai, escapeDrawText(row.value.value_or(kReturnedProductText)),
                            number(columns.textX), valueY, highlightText,
                            withBar ? QStringLiteral("0") : QStringLiteral("1"));
    } else if (row.isFinalWeight) {
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=h*0.0185:fontcolor="
                                  "0x75F4A6:borderw=1:bordercolor=black@0.45")
                       .arg(fonts.bold, escapeDrawText(row.value.value_or(QString())),
                            number(columns.textX), valueY);
    } else {
        const QString value = row.value.value_or(QStringLiteral("-"));
        // The bold Latin face has no Thai letters: a Thai shop, station or order name would be
        // burned in as empty boxes, so such a value is drawn in the Thai face instead.
        const QString& face = containsThai(value) ? fonts.thai : fonts.bold;
        filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*%4:fontsize=h*0.0165:fontcolor="
                                  "white:borderw=1:bordercolor=black@0.45")
                       .arg(face, row.isRawValue ? value : escapeDrawText(value),
                            number(columns.textX), valueY);
    }
}

void appendLiveWeightTile(QStringList& filters, const OverlayGeometry& geometry,
                          const SidebarColumns& columns, const OverlayFonts& fonts,
                          const LiveWeightTexts& weights, WeightCommandFile commandFile) {
    const bool withBar = geometry.bar == EvidenceBar::shown;
    const auto sw = static_cast<double>(geometry.sidebarWidth);
    if (withBar) {
        const QString box = QStringLiteral("drawbox=x=%1:y=ih*0.850:w=%2:h=ih*0.100")
                                .arg(number(columns.boxX), number(columns.boxWidth));
        filters << box + QStringLiteral(":color=0x133B38@0.98:t=fill")
                << box + QStringLiteral(":color=0x2BD89D@0.98:t=2");
    }
    const QString plain = QStringLiteral("0x8EDCFF");
    filters << QStringLiteral("drawtext=%1:text='%2':x=%3:y=h*0.886:fontsize=h*0.027:fontcolor=%4")
                   .arg(fonts.symbol, escapeDrawText(QStringLiteral("⚖")),
                        number(roundHalfAwayFromZero(0.115 * sw)),
                        withBar ? QStringLiteral("0x61F0B4") : plain);
    filters << QStringLiteral(
                   "drawtext=%1:text='LIVE WEIGHT':x=%2:y=h*0.865:fontsize=h*0.0115:fontcolor=%3")
                   .arg(fonts.bold, number(roundHalfAwayFromZero(0.285 * sw)),
                        withBar ? QStringLiteral("0x8DECC2") : plain);
    if (commandFile == WeightCommandFile::used) {
        filters << kWeightCommandFilter;
    }
    filters << QStringLiteral("drawtext@weight=%1:text='%2':x=%3:y=h*0.888:fontsize=h*0.023:"
                              "fontcolor=%4:borderw=1:bordercolor=black@0.45")
                   .arg(fonts.bold, escapeDrawText(weights.initial),
                        number(roundHalfAwayFromZero(0.5 * sw)),
                        withBar ? QStringLiteral("0x6FF0B4") : plain);
}

} // namespace

bool needsThaiFace(const EvidenceOverlayRequest& request) {
    return request.isReturnedProduct || containsThai(request.shopName) ||
           containsThai(request.stationName) || containsThai(request.trackingNumber) ||
           containsThai(request.orderNumber.value_or(QString()));
}

QString formatOverlayDate(const QDateTime& time) {
    return time.date().toString(QStringLiteral("dd/MM/yyyy"));
}

QString overlayClockExpression(const QDateTime& startedAt) {
    return QStringLiteral("%{pts\\:localtime\\:") +
           QString::number(startedAt.toMSecsSinceEpoch() / 1000) +
           QStringLiteral("\\:%H\\\\\\:%M\\\\\\:%S}");
}

std::vector<SidebarRow> sidebarRows(const EvidenceOverlayRequest& request,
                                    const QString& finalWeightText) {
    std::vector<SidebarRow> rows;
    if (request.overlays.shopName) {
        rows.push_back({QStringLiteral("SHOP"), orDash(request.shopName), QStringLiteral("⌂")});
    }
    if (request.overlays.station) {
        rows.push_back(
            {QStringLiteral("STATION"), orDash(request.stationName), QStringLiteral("⚙")});
    }
    if (request.overlays.tracking) {
        rows.push_back({QStringLiteral("TRACKING"), request.trackingNumber, QStringLiteral("▣")});
    }
    if (request.overlays.order) {
        rows.push_back({QStringLiteral("ORDER"), orDash(request.orderNumber.value_or(QString())),
                        QStringLiteral("◇")});
    }
    if (request.isReturnedProduct) {
        rows.push_back({.label = QStringLiteral("STATUS"),
                        .value = kReturnedProductText,
                        .icon = QStringLiteral("↩"),
                        .isHighlighted = true});
    }
    if (request.overlays.dateTime) {
        rows.push_back(
            {QStringLiteral("DATE"), formatOverlayDate(request.startedAt), QStringLiteral("▦")});
        rows.push_back({.label = QStringLiteral("TIME"),
                        .value = overlayClockExpression(request.startedAt),
                        .icon = QStringLiteral("◷"),
                        .isRawValue = true});
    }
    if (request.overlays.weight) {
        rows.push_back({.label = QStringLiteral("FINAL WEIGHT"),
                        .value = finalWeightText,
                        .icon = QStringLiteral("✓"),
                        .isFinalWeight = true});
        rows.push_back({.label = QStringLiteral("LIVE WEIGHT"),
                        .icon = QStringLiteral("⚖"),
                        .isLiveWeight = true});
    }
    return rows;
}

QStringList buildOverlayFilters(const EvidenceOverlayRequest& request,
                                const OverlayGeometry& geometry, const OverlayFonts& fonts,
                                const LiveWeightTexts& weights, WeightCommandFile commandFile) {
    const bool withBar = geometry.bar == EvidenceBar::shown;
    const std::int64_t sw = geometry.sidebarWidth;
    QStringList filters;

    // A picture of odd size is first made as large as the even size the geometry counts with;
    // otherwise the crop would reach past it and the encoder would refuse it.
    if (geometry.hasOddSource()) {
        filters << QStringLiteral("pad=w=%1:h=%2:x=0:y=0:color=0x000000")
                       .arg(number(geometry.sourceWidth), number(geometry.sourceHeight));
    }
    if (geometry.canvas) {
        const AspectCropFilters crop =
            buildAspectCropFilters(geometry.canvasHeight, geometry.pictureWidth,
                                   geometry.sourceHeight, geometry.sourceWidth);
        filters << crop.crop << crop.scale;
    }
    if (withBar && !geometry.canvas) {
        filters << QStringLiteral("pad=w=ceil((iw+") + number(sw) +
                       QStringLiteral(")/2)*2:h=ceil(ih/2)*2:x=") + number(sw) +
                       QStringLiteral(":y=0:color=0x000000");
    }
    if (withBar && geometry.canvas) {
        filters << QStringLiteral("pad=w=%1:h=%2:x=%3:y=0:color=0x000000")
                       .arg(number(geometry.canvasWidth), number(geometry.canvasHeight),
                            number(sw));
    }
    if (withBar) {
        filters
            << QStringLiteral("drawbox=x=0:y=0:w=%1:h=ih:color=0x000000:t=fill").arg(number(sw));
        filters << QStringLiteral("drawbox=x=%1:y=0:w=2:h=ih:color=0x20C5C6:t=fill")
                       .arg(number(sw - 2));
    }
    filters << QStringLiteral("drawtext=%1:text='VANTORO':x=%2:y=h*0.035:fontsize=h*0.025:"
                              "fontcolor=0x8ED7FF:borderw=1:bordercolor=black@0.65")
                   .arg(fonts.regular,
                        number(roundHalfAwayFromZero(0.2 * static_cast<double>(sw))));

    const std::vector<SidebarRow> rows = sidebarRows(request, weights.finalWeight);
    std::vector<SidebarRow> staticRows;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(staticRows),
                 [](const SidebarRow& row) { return !row.isLiveWeight; });
    const bool hasLiveWeight = staticRows.size() != rows.size();

    const SidebarColumns columns = sidebarColumns(sw);
    const double step = staticRows.size() < 8 ? 0.096 : 0.084;
    for (std::size_t i = 0; i < staticRows.size(); ++i) {
        appendStaticRow(filters, staticRows[i], 0.105 + static_cast<double>(i) * step, withBar,
                        columns, fonts);
    }
    if (hasLiveWeight) {
        appendLiveWeightTile(filters, geometry, columns, fonts, weights, commandFile);
    }
    filters << QStringLiteral("format=yuv420p");
    return filters;
}

QStringList staticFallbackFilters(const QStringList& filters, const LiveWeightTexts& weights) {
    const QString initialText = QStringLiteral("text='") + escapeDrawText(weights.initial) + u'\'';
    const QString finalText =
        QStringLiteral("text='") + escapeDrawText(weights.finalWeight) + u'\'';
    QStringList result;
    for (QString filter : filters) {
        if (filter.startsWith(QStringLiteral("sendcmd=f='"))) {
            continue;
        }
        if (filter.startsWith(QStringLiteral("drawtext@weight="))) {
            const auto at = filter.indexOf(initialText);
            if (at >= 0) {
                filter.replace(at, initialText.size(), finalText);
            }
        }
        result << filter;
    }
    return result;
}

QString logoFilterGraph(const QStringList& filters, const OverlayGeometry& geometry) {
    const auto ch = static_cast<double>(geometry.canvasHeight);
    const auto sw = static_cast<double>(geometry.sidebarWidth);
    const QString side = number(std::max<std::int64_t>(roundHalfAwayFromZero(0.052 * ch), 28));
    return QStringLiteral("[0:v]") + filters.join(u',') + QStringLiteral("[bar];[1:v]scale=") +
           side + u':' + side + QStringLiteral("[logo];[bar][logo]overlay=x=") +
           number(roundHalfAwayFromZero(0.035 * sw)) + QStringLiteral(":y=") +
           number(roundHalfAwayFromZero(0.025 * ch)) + QStringLiteral(":eof_action=repeat[v]");
}

QStringList burnInArguments(const QString& inputPath, const QStringList& filters,
                            const std::optional<QString>& logoPath, const OverlayGeometry& geometry,
                            const QString& outputPath) {
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-i"), inputPath};
    if (logoPath) {
        arguments << QStringLiteral("-i") << *logoPath << QStringLiteral("-filter_complex")
                  << logoFilterGraph(filters, geometry) << QStringLiteral("-map")
                  << QStringLiteral("[v]") << QStringLiteral("-map") << QStringLiteral("0:a?");
    } else {
        arguments << QStringLiteral("-vf") << filters.join(u',');
    }
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("veryfast") << QStringLiteral("-crf") << QStringLiteral("20")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
              << QStringLiteral("copy") << QStringLiteral("-movflags")
              << QStringLiteral("+faststart") << QStringLiteral("-y") << outputPath;
    return arguments;
}
