// The product logo of the About boxes (a blue rounded square with a white "V"), 64 × 64, as SVG
// text: the layer without QtGui holds the picture, each window draws it at its own density.
#pragma once

#include <QByteArray>

namespace inhouse {

QByteArray ProductLogoSvg();

} // namespace inhouse
