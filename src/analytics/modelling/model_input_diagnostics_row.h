#pragma once
// One outcome's model-input diagnostics, a line of protocol_model_input_diagnostics.
// Placeholder until the analysis that fills it exists.

namespace corvane {

struct ModelInputDiagnosticsRow {};

}  // namespace corvane
