// The designer's AI column (#pd-ai) and its floating proposal layer
// (#ai-preview). Until it is built both stay empty; the submission already
// waits on its state (pd.aiBusy, pd.pendingProposal).
export function startDesignerAi(_pd) {}
