// Returns once the page has its rail of views and has been painted with it.
const nextFrame = () => new Promise(requestAnimationFrame);
while (!document.querySelector('nav[aria-label="Views"]')) await nextFrame();
await nextFrame();
await nextFrame();
