// Moves a floating element to the end of the page's body, so that it is drawn above
// everything and no ancestor clips it; it goes with its owner.
export function portal(node: HTMLElement) {
  node.ownerDocument.body.appendChild(node);
  return {
    destroy() {
      node.remove();
    },
  };
}
