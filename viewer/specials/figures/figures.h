// PostScript figures drawn through Ghostscript.
#pragma once

// Whether figures are drawn (else only their outlines): on unless the site turned it off.
bool figures_enabled();
