// The card editor of the designer's "排版" tab: the working layout as one
// row per card (#pd-cards) and the add bar under it (#pd-add). Until it is
// built both places stay empty; English mode draws its translation list
// into #pd-cards instead (designer-english.js).
export function paintCardList(pd) {
  pd.main.querySelector('#pd-cards').innerHTML = '';
  pd.main.querySelector('#pd-add').innerHTML = '';
}
