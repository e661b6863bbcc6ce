// The designer's "文件" tab (#pd-media): the model's asset files, their
// uploads and deletions, and the rename dialog (#pd-rename). Until it is
// built its place stays empty; the frame re-reads the asset list
// (pd.refreshAssets) and calls this after every re-read.
export function paintFiles(_pd) {}
