/*
 * Swaps the effect compiler program for an object's lifetime.
 */
#include "TestEffectCompiler.h"

#include "GPU.EffectCompiler.h"

namespace lmrtest {

TFaultyEffectCompiler::TFaultyEffectCompiler() : FSaved(SetHLSLEffectCompilerProgram(LMR_FAULTY_EFFECT_COMPILER)) {}

// Overlapping objects must end in reverse order, or the faulty program stays set.
TFaultyEffectCompiler::~TFaultyEffectCompiler() { SetHLSLEffectCompilerProgram(FSaved); }

}  // namespace lmrtest
