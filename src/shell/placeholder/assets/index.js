// Placeholder page script: shows that the runtime object is there and answers.
const label = document.getElementById('bridge');
if (window.tamrok) {
  window.tamrok
    .call('Greet', 'Tamrok')
    .then((text) => (label.textContent = `ready (${text})`))
    .catch((err) => (label.textContent = `failing: ${err}`));
} else {
  label.textContent = 'missing';
}
