/*
 * Returns the product logo as fixed SVG bytes: a 64 by 64 blue rounded square crossed by a white
 * V-shaped line.
 */
#include "inhouse/OstrelLogoUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Logo");

namespace inhouse {

QByteArray ProductLogoSvg() {
    VL_METHOD();
    return QByteArrayLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
        "<rect x=\"2\" y=\"2\" width=\"60\" height=\"60\" rx=\"12\" fill=\"#1f5fa8\"/>"
        "<polyline points=\"16,16 32,46 48,16\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"6\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>"
        "</svg>");
}

} // namespace inhouse
